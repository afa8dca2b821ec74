#include <gtest/gtest.h>

#include "src/trace/url_redaction.h"

namespace {

TEST(UrlRedaction, CredentialsNeverReachTheTrace)
{
    const struct {
        const char* url;
        const char* traced;
    } rows[] = {
        {"http://host:8080/svc?a=b", "http://host:8080/svc?a=b"},
        {"http://user:secret@host/svc", "http://***@host/svc"},
        {"https://user:p@ss@host:443/", "https://***@host:443/"},
        {"http://user@host", "http://***@host"},
        {"http://host/path@not-credentials", "http://host/path@not-credentials"},
        {"http://host?mail=a@b", "http://host?mail=a@b"},
        {"user:secret@host/svc", "***@host/svc"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(nvx::trace::WithoutUserInfo(row.url), row.traced) << row.url;
}

}  // namespace
