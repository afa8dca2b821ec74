// What the standard HTTP connector puts on the wire, seen by a server that
// keeps the request, and which properties it takes.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/common/bstr.h"
#include "base/common/variant.h"
#include "capture_server.h"
#include "soap_exchange.h"
#include "test_support.h"

namespace {

using nvx::test::CaptureServer;
using nvx::test::SoapExchange;

constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ConnectorRequestTest : public ::testing::Test {
protected:
    nvx::test::ComApartment apartment_;
    SoapExchange exchange_;
    CaptureServer server_{kAnswer};
};

TEST_F(ConnectorRequestTest, PostsTheRequestAsSoap11Wants)
{
    ASSERT_HR(S_OK, exchange_.Set(L"EndPointURL", server_.Url(L"/service.asmx?x=1")));
    ASSERT_HR(S_OK, exchange_.Set(L"SoapAction", L"urn:x/Add"));
    ASSERT_HR(S_OK, exchange_.Set(L"Accept-Encoding", L"gzip, deflate"));
    exchange_.WriteRaw("<body/>");
    ASSERT_HR(S_OK, exchange_.Send());
    EXPECT_EQ(exchange_.Answer(), "hello");

    const std::string request = server_.Request();
    EXPECT_EQ(request.rfind("POST /service.asmx?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_TRUE(Contains(request, "\r\nSOAPAction: \"urn:x/Add\"\r\n")) << request;
    EXPECT_TRUE(Contains(request, "\r\nContent-Type: text/xml; charset=utf-8\r\n")) << request;
    EXPECT_TRUE(Contains(request, "\r\nAccept-Encoding: gzip, deflate\r\n")) << request;
    EXPECT_TRUE(Contains(request, "\r\nContent-Length: 7\r\n")) << request;
    EXPECT_FALSE(Contains(request, "Authorization")) << request;
    EXPECT_EQ(request.substr(request.size() - 11), "\r\n\r\n<body/>") << request;
}

TEST_F(ConnectorRequestTest, SendsBasicCredentialsWithTheRequest)
{
    ASSERT_HR(S_OK, exchange_.Set(L"EndPointURL", server_.Url(L"/")));
    ASSERT_HR(S_OK, exchange_.Set(L"AuthUser", L"user"));
    ASSERT_HR(S_OK, exchange_.Set(L"AuthPassword", L"p\u00e4ssword"));
    exchange_.WriteRaw("<body/>");
    ASSERT_HR(S_OK, exchange_.Send());
    const std::string request = server_.Request();
    EXPECT_TRUE(Contains(request, "\r\nAuthorization: Basic dXNlcjpww6Rzc3dvcmQ=\r\n")) << request;
}

TEST_F(ConnectorRequestTest, GetsWithoutABodyOrSoapHeaders)
{
    ASSERT_HR(S_OK, exchange_.Set(L"EndPointURL", server_.Url(L"/service?wsdl")));
    ASSERT_HR(S_OK, exchange_.Set(L"RequestMethod", L"GET"));
    exchange_.WriteRaw("ignored");
    ASSERT_HR(S_OK, exchange_.Send());
    const std::string request = server_.Request();
    EXPECT_EQ(request.rfind("GET /service?wsdl HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_FALSE(Contains(request, "SOAPAction")) << request;
    EXPECT_FALSE(Contains(request, "ignored")) << request;
}

TEST_F(ConnectorRequestTest, GoesThroughTheProxyItIsGiven)
{
    const std::wstring proxy = server_.HostAndPort();
    ASSERT_HR(S_OK, exchange_.Set(L"ProxyServer", proxy.substr(0, proxy.find(L':'))));
    ASSERT_HR(S_OK, exchange_.Set(L"ProxyPort", proxy.substr(proxy.find(L':') + 1)));
    ASSERT_HR(S_OK, exchange_.Set(L"EndPointURL", L"http://service.invalid/path"));
    exchange_.WriteRaw("<body/>");
    ASSERT_HR(S_OK, exchange_.Send());
    const std::string request = server_.Request();
    // The absolute form a proxy is asked with (WinHTTP names the port).
    EXPECT_EQ(request.rfind("POST http://service.invalid", 0), 0u) << request;
    EXPECT_TRUE(Contains(request.substr(0, request.find("\r\n")), "/path HTTP/1.1")) << request;
}

class ConnectorPropertiesTest : public ::testing::Test {
protected:
    std::wstring Get(const wchar_t* name)
    {
        nvx::Variant value;
        EXPECT_HR(S_OK, exchange_.Connector()->get_Property(nvx::Bstr(name).Get(), value.Put()));
        EXPECT_EQ(value->vt, VT_BSTR);
        return value->vt == VT_BSTR ? std::wstring(value->bstrVal, SysStringLen(value->bstrVal)) : L"";
    }

    nvx::test::ComApartment apartment_;
    SoapExchange exchange_;
};

TEST_F(ConnectorPropertiesTest, StartsWithTheDefaultsAndMatchesNamesInAnyCase)
{
    EXPECT_EQ(Get(L"Timeout"), L"30000");
    EXPECT_EQ(Get(L"RequestMethod"), L"POST");
    EXPECT_EQ(Get(L"EndPointURL"), L"");
    ASSERT_HR(S_OK, exchange_.Set(L"endpointurl", L"http://127.0.0.1/x"));
    EXPECT_EQ(Get(L"ENDPOINTURL"), L"http://127.0.0.1/x");

    nvx::Variant number;
    number->vt = VT_I4;
    number->lVal = 2500;
    ASSERT_HR(S_OK, exchange_.Connector()->put_Property(nvx::Bstr(L"Timeout").Get(), *number));
    EXPECT_EQ(Get(L"timeout"), L"2500");
}

TEST_F(ConnectorPropertiesTest, RefusesWhatItCannotUse)
{
    const struct {
        const wchar_t* name;
        std::wstring value;
    } refused[] = {
        {L"NoSuchProperty", L"x"},
        {L"Timeout", L"abc"},
        {L"Timeout", L"0"},
        {L"Timeout", L"-5"},
        {L"Timeout", L"99999999999"},
        {L"ProxyPort", L"70000"},
        {L"RequestMethod", L"PUT"},
        {L"AuthUser", L"a:b"},
        {L"SoapAction", L"urn:x\r\nX-Injected: 1"},
        {L"Accept-Encoding", L"gzip\nX: 1"},
        {L"AuthPassword", std::wstring(L"a\0b", 3)},
        {L"EndPointURL", L"http://127.0.0.1/a\r\nX-Injected: 1"},
        {L"EndPointURL", L"http://127.0.0.1/a b"},
        {L"ProxyServer", L"127.0.0.1:8080 127.0.0.2:8080"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << "property " << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_HR(E_INVALIDARG, exchange_.Set(c.name, c.value));
    }
    EXPECT_EQ(Get(L"Timeout"), L"30000");
    nvx::Variant value;
    EXPECT_HR(E_INVALIDARG, exchange_.Connector()->get_Property(nvx::Bstr(L"NoSuchProperty").Get(), value.Put()));
}

}  // namespace
