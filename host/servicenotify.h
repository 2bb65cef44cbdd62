// The host's state told to the service manager that started it, by systemd's sd_notify protocol:
// ready once it listens, and the reason it stopped, which `systemctl status` then shows even
// where the journal has not yet taken the host's last line.
#pragma once

#include <string>

namespace webapihost {

// Sends the state ("READY=1", "STATUS=TEXT", one assignment a line) to the socket that
// NOTIFY_SOCKET names; nothing without one. Control characters in TEXT become spaces, so that a
// text never makes an assignment of its own.
void NotifyServiceManager(const std::string& state);

// The assignment STATUS=TEXT.
std::string StatusOf(const std::string& text);

}  // namespace webapihost
