# The project's own files, with or without git. Source it, then, from the top folder:
#   in_checkout      true when this folder is the top of a git checkout (not merely inside one)
#   project_files    every file of the project, one path a line, from the top folder: git's
#                    list in a checkout (tracked and new, not ignored); else (an unpacked
#                    source archive) every file but those .gitignore leaves out
in_checkout() {
  local prefix
  prefix=$(git rev-parse --show-prefix 2>/dev/null) && [ -z "$prefix" ]
}

project_files() {
  if in_checkout; then
    git ls-files -co --exclude-standard
  else
    # What .gitignore names, kept in step with it: builds, their logs, packages, editors'
    # settings and screenshots.
    find . \( -path ./.git -o -path ./build -o -path './build-*' -o -path ./dist \) -prune \
      -o ! -type d ! -name '*.user' ! -name 'shot*.png' -print | sed 's|^\./||' | sort
  fi
}
