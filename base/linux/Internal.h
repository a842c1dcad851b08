#pragma once

// What the Linux files of the platform unit share; nothing outside them includes this.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <utility>

#include "base/Platform.h"

namespace Platform::Internal {

inline QByteArray Encoded(const QString& path) {
  return QFile::encodeName(path);
}

inline QString Reason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

inline FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  identity.regular = S_ISREG(info.st_mode);
  return identity;
}

// One open file descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Where a path leads when written to: its last part's folder, held open, and the name there.
struct Place {
  Descriptor folder;
  QByteArray name;
  QByteArray path;           // as followed
  bool throughLink = false;  // the last part was a link
  QString refusal;
};

// Takes a path one part at a time from folders held open, following links by hand so that
// each is judged: a link or file of another user's in a folder others can write to is not
// used. A folder swapped for another after it was taken changes nothing. With `toFolder` the
// whole path is a folder's, held open in `folder`. (WriteTargets.cpp)
Place Resolve(const QByteArray& path, bool toFolder = false);

}  // namespace Platform::Internal
