// The rules that take the "Host" entry, the request-line path and the
// credentials out of the endpoint URL. Host and path are deliberately simple:
// only "http://" URLs are split, and whatever the caller wrote after the
// scheme is kept as written, except the user information, which never leaves
// in a request line or a "Host" line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nvx::http {

// Text between "http://" and the next "/" (port included); "localhost" when
// the URL does not start with "http://" (the scheme is matched without case).
std::string HostFromUrl(std::string_view url);

// Text from the first "/" after "http://" to the end, query included; "/"
// when there is none. Any other URL is returned whole (scheme letters
// lower-cased), so it goes out unchanged in the request line.
std::string PathFromUrl(std::string_view url);

// The user name and password of "scheme://user:password@host/...",
// percent-decoded (bytes as they were encoded, UTF-8 by convention).
struct UrlCredentials {
    std::string user;
    std::string password;
};

// The URL's credentials; none when it has no user information or an empty one.
std::optional<UrlCredentials> CredentialsFromUrl(std::string_view url);

// The URL with its user information and that "@" removed: the form that may
// be shown in logs and messages.
std::string UrlWithoutCredentials(std::string_view url);

}  // namespace nvx::http
