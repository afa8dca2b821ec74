#pragma once
// URLs as the trace may show them: without the credentials a user can write
// into them ("http://user:secret@host/" becomes "http://***@host/").
#include <string>
#include <string_view>

namespace nvx::trace {

std::string WithoutUserInfo(std::string_view url);

}  // namespace nvx::trace
