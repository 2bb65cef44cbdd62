// A fault that stops the host from starting, with the text to show the person who started it.
#pragma once

#include <stdexcept>

namespace webapihost {

class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that names something the host cannot have: the person is shown the usage.
class UsageError : public HostError {
 public:
  using HostError::HostError;
};

}  // namespace webapihost
