// The host's own syslog functions, which the modules and the modem service library call in place
// of the C library's: each line is kept for the request of the calling thread, if it has one,
// and then passed on to the C library, so that syslog and --log-stderr see every line as before.
// Linked into the program only, and exported (syslogtap.dynamic-list), so that the loaded
// libraries bind to it.
//
// No <syslog.h>: its declarations name the parameters in the C library's reserved way.
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "requestlog.h"

namespace {

using VsyslogFunction = void (*)(int, const char*, va_list);

VsyslogFunction LibraryVsyslog() {
  static const auto function = reinterpret_cast<VsyslogFunction>(dlsym(RTLD_NEXT, "vsyslog"));
  return function;
}

void PassOn(int priority, const char* format, va_list args) {
  if (webapihost::IsRecording()) {
    // Formatting may change errno, which a format's %m reads.
    const int error = errno;
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length >= 0) {
      std::string text(static_cast<std::size_t>(length), '\0');
      va_list write;
      va_copy(write, args);
      errno = error;
      std::vsnprintf(text.data(), text.size() + 1, format, write);
      va_end(write);
      webapihost::Record(text);
    }
    errno = error;
  }
  if (VsyslogFunction function = LibraryVsyslog()) {
    function(priority, format, args);
  }
}

}  // namespace

extern "C" {

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name
__attribute__((visibility("default"))) void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PassOn(priority, format, args);
  va_end(args);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name
__attribute__((visibility("default"))) void vsyslog(int priority, const char* format,
                                                    va_list args) {
  PassOn(priority, format, args);
}

// What syslog becomes in a build with _FORTIFY_SOURCE.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the C library's name
__attribute__((visibility("default"))) void __syslog_chk(int priority, int /*flag*/,
                                                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  PassOn(priority, format, args);
  va_end(args);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the C library's name
__attribute__((visibility("default"))) void __vsyslog_chk(int priority, int /*flag*/,
                                                          const char* format, va_list args) {
  PassOn(priority, format, args);
}
}
