# Installing what is missing, for every script of the build. Source it, then:
#   install_missing PACKAGE...   installs those not yet installed (apt-get; sudo unless root)
#   apt_get ARGUMENTS...         apt-get, without questions, waiting for another's lock
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"; }

apt_updated=0
apt_update_once() { [ $apt_updated -eq 1 ] || { apt_get update -qq; apt_updated=1; }; }

install_missing() {
  local missing=() p
  for p in "$@"; do
    [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == *"ok installed" ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  apt_update_once
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
