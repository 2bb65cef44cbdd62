// Whether a request head, as libmicrohttpd leaves it in its read buffer, held only what its header
// fields show: libmicrohttpd 0.9.75 reads a NUL in a value as the value's end, a folded line into
// the field's name, and a space before the colon into the name, where a proxy in front could read
// another length or token.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace webapihost {

// One header field as libmicrohttpd gives it: views into the head.
struct HeadField {
  std::string_view name;
  std::string_view value;
};

// `head`: the request line to the empty line after the fields, with libmicrohttpd's NULs in place
// of each line's end and each field's colon; `version` the request line's last word; `fields` in
// their order. True where each name is a token and each line ends as the request line does, right
// after its value.
bool IsPlainHead(std::string_view head, std::string_view version,
                 const std::vector<HeadField>& fields);

}  // namespace webapihost
