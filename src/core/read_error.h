#pragma once
// A data file that cannot be read: the message names the file and the reason, for the user.
#include <stdexcept>
#include <string>

namespace tvx {

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tvx
