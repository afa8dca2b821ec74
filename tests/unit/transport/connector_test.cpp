// The gateway connector: its property table, the HTTP head it composes, and
// its toolkit connector members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NvxWebSvc.h"
#include "base/common/com_ptr.h"
#include "mssoap.h"
#include "scripted_gateway.h"
#include "test_support.h"

namespace {

using nvx::ComPtr;
using nvx::test::ComApartment;
using nvx::test::HttpResponse;
using nvx::test::ScriptedGateway;

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connector_ = nvx::test::CreateInProcess<ISoapConnector>(CLSID_NvxHTTPConnector);
        ASSERT_TRUE(connector_);
    }

    HRESULT Put(const wchar_t* name, std::wstring_view value)
    {
        BSTR propertyName = SysAllocString(name);
        VARIANT text;
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        const HRESULT hr = connector_->put_Property(propertyName, text);
        VariantClear(&text);
        SysFreeString(propertyName);
        return hr;
    }

    HRESULT Get(const wchar_t* name, std::wstring* value)
    {
        BSTR propertyName = SysAllocString(name);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = connector_->get_Property(propertyName, &result);
        if (V_VT(&result) == VT_BSTR) *value = V_BSTR(&result) ? V_BSTR(&result) : L"";
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(VT_BSTR, V_VT(&result));
        }
        VariantClear(&result);
        SysFreeString(propertyName);
        return hr;
    }

    HRESULT SetMethod(const wchar_t* method)
    {
        ComPtr<INvxHTTPConnector> own;
        EXPECT_HR(S_OK, connector_.As(&own));
        BSTR value = SysAllocString(method);
        const HRESULT hr = own->put_Request(value);
        SysFreeString(value);
        return hr;
    }

    // Runs one exchange through a gateway that records it; the request text.
    ScriptedGateway::Request Exchange(const std::string& payload = "<x/>")
    {
        ScriptedGateway gateway([](ScriptedGateway::Connection& connection, const ScriptedGateway::Request& request) {
            connection.Answer(request.id, request.service, HttpResponse(200, "text/xml", "<ok/>"));
        });
        EXPECT_HR(S_OK, connector_->BeginMessage());
        ComPtr<IStream> request;
        connector_->get_InputStream(&request);
        ULONG written = 0;
        if (!payload.empty()) request->Write(payload.data(), static_cast<ULONG>(payload.size()), &written);
        EXPECT_HR(S_OK, connector_->EndMessage());
        ComPtr<IStream> response;
        connector_->get_OutputStream(&response);
        STATSTG stat{};
        response->Stat(&stat, STATFLAG_NONAME);
        const auto requests = gateway.Requests();
        return requests.empty() ? ScriptedGateway::Request{} : requests.front();
    }

    ComApartment apartment_;
    ComPtr<ISoapConnector> connector_;
};

TEST_F(ConnectorTest, FreshTableHoldsTheSixteenEntries)
{
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> table = {
        {L"Accept-Encoding", L""},
        {L"AuthPassword", L""},
        {L"AuthUser", L""},
        {L"Connection", L"Keep-Alive"},
        {L"Content-Type", L"text/xml; charset=utf-8"},
        {L"EndPointURL", L""},
        {L"Host", L""},
        {L"ProxyPassword", L""},
        {L"ProxyPort", L""},
        {L"ProxyServer", L""},
        {L"ProxyUser", L""},
        {L"SSLClientCertificateName", L""},
        {L"SoapAction", L""},
        {L"Timeout", L"30000"},
        {L"UseSSL", L""},
        {L"User-Agent", L"Norvexa COM Web-Service"},
    };
    for (const auto& [name, value] : table) {
        std::wstring actual = L"sentinel";
        EXPECT_HR(S_OK, Get(name, &actual));
        EXPECT_EQ(value, actual) << "property " << std::string(name, name + wcslen(name));
    }
}

TEST_F(ConnectorTest, NamesAreExactAndUnknownNamesFail)
{
    std::wstring value;
    EXPECT_HR(E_FAIL, Get(L"timeout", &value));
    EXPECT_HR(E_FAIL, Put(L"timeout", L"1"));
    EXPECT_HR(E_FAIL, Put(L"X-Custom", L"1"));
    EXPECT_HR(S_OK, Put(L"Timeout", L"5000"));
    EXPECT_HR(S_OK, Get(L"Timeout", &value));
    EXPECT_EQ(L"5000", value);
}

TEST_F(ConnectorTest, EndPointUrlSetsTheHostAndComesBack)
{
    const struct {
        const wchar_t* url;
        const wchar_t* host;
    } cases[] = {
        {L"http://host:8080/svc/Quote.asmx?x=1", L"host:8080"},
        {L"HTTP://Host/a", L"Host"},
        {L"https://host/a", L"localhost"},
        {L"http://", L""},
        {L"http://user:p%40ss@host:8080/a@b", L"host:8080"},
    };
    for (const auto& row : cases) {
        ASSERT_HR(S_OK, Put(L"EndPointURL", row.url));
        std::wstring value, host;
        Get(L"EndPointURL", &value);
        Get(L"Host", &host);
        EXPECT_EQ(row.url, value);
        EXPECT_EQ(row.host, host);
    }
}

// A refused value names its property and leaves the earlier value in place,
// so nothing of it reaches the gateway.
TEST_F(ConnectorTest, RefusesValuesThatWouldBreakTheHead)
{
    ASSERT_HR(S_OK, Put(L"EndPointURL", L"http://h/svc"));
    const struct {
        const wchar_t* name;
        std::wstring value;
    } refused[] = {
        {L"EndPointURL", L"http://h/a\r\nX-Injected: yes"},
        {L"EndPointURL", L"http://h/a HTTP/1.1"},
        {L"EndPointURL", L"http://h\x7f/a"},
        {L"SoapAction", L"urn:a\r\nX-Injected: yes"},
        {L"User-Agent", std::wstring(L"a\0X-Injected: yes", 17)},
        {L"Timeout", L"1\nX-Injected: yes"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(testing::Message() << "property " << std::string(row.name, row.name + wcslen(row.name)));
        SetErrorInfo(0, nullptr);
        EXPECT_HR(E_INVALIDARG, Put(row.name, row.value));
        EXPECT_NE(std::wstring::npos, nvx::test::ErrorDescription().find(row.name));
    }
    const auto request = Exchange();
    EXPECT_EQ(std::string::npos, request.http.find("X-Injected")) << request.http;
    EXPECT_EQ(0u, request.http.rfind("POST /svc HTTP/1.1\r\n", 0)) << request.http;
}

TEST_F(ConnectorTest, HeadHasTheRequestLineAndTheNonEmptyEntriesInByteOrder)
{
    Put(L"EndPointURL", L"http://127.0.0.1:81/svc/Add.asmx?x=1");
    Put(L"SoapAction", L"urn:x/Add");
    Put(L"Accept-Encoding", L"gzip, deflate");
    Put(L"Connection", L"");
    Put(L"UseSSL", L"no");
    const std::string expected = "POST /svc/Add.asmx?x=1 HTTP/1.1\r\n"
                                 "Accept-Encoding: gzip, deflate\r\n"
                                 "Content-Type: text/xml; charset=utf-8\r\n"
                                 "Host: 127.0.0.1:81\r\n"
                                 "SoapAction: urn:x/Add\r\n"
                                 "Timeout: 30000\r\n"
                                 "UseSSL: no\r\n"
                                 "User-Agent: Norvexa COM Web-Service\r\n"
                                 "Content-Length: 4\r\n\r\n<x/>";
    EXPECT_EQ(expected, Exchange().http);
}

// The URL's user information becomes Basic credentials, percent-decoded; the
// request line and "Host" never carry it.
TEST_F(ConnectorTest, CredentialsInTheUrlBecomeAnAuthorizationLine)
{
    const struct {
        const wchar_t* url;
        const char* requestLine;
        const char* authorization;  // null: none
    } cases[] = {
        {L"http://Aladdin:open%20sesame@127.0.0.1:81/svc", "POST /svc HTTP/1.1\r\n",
         "\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"},
        {L"https://alice@host/a", "POST https://host/a HTTP/1.1\r\n", "\r\nAuthorization: Basic YWxpY2U6\r\n"},
        {L"http://127.0.0.1:81/svc", "POST /svc HTTP/1.1\r\n", nullptr},
    };
    for (const auto& row : cases) {
        Put(L"EndPointURL", row.url);
        const std::string request = Exchange().http;
        EXPECT_EQ(0u, request.find(row.requestLine)) << request;
        EXPECT_EQ(std::string::npos, request.find('@')) << request;
        if (row.authorization)
            EXPECT_NE(std::string::npos, request.find(row.authorization)) << request;
        else
            EXPECT_EQ(std::string::npos, request.find("Authorization")) << request;
    }
}

TEST_F(ConnectorTest, RequestSelectsTheMethodExactly)
{
    EXPECT_HR(E_FAIL, SetMethod(L"get"));
    EXPECT_HR(E_FAIL, SetMethod(L"PUT"));
    EXPECT_HR(S_OK, SetMethod(L"GET"));
    Put(L"EndPointURL", L"http://127.0.0.1:81");
    const std::string request = Exchange("").http;
    EXPECT_EQ(0u, request.find("GET / HTTP/1.1\r\n")) << request;
    EXPECT_EQ(std::string::npos, request.find("Content-Length"));
}

TEST_F(ConnectorTest, AnEndpointWithoutHttpGoesWholeInTheRequestLine)
{
    Put(L"EndPointURL", L"HTTPS://Host/a");
    const std::string request = Exchange().http;
    EXPECT_EQ(0u, request.find("POST httpS://Host/a HTTP/1.1\r\n"))
        << request << "only the first four letters are lowered";
    EXPECT_NE(std::string::npos, request.find("Host: localhost\r\n"));
}

TEST_F(ConnectorTest, TimeoutReachesTheStreamAndBadValuesKeepThePreviousOne)
{
    Put(L"EndPointURL", L"http://127.0.0.1:81/");
    Put(L"Timeout", L"5000");
    EXPECT_EQ(6000u, Exchange().timeout) << "the stream's time-out and the gateway's second of grace";
    Put(L"Timeout", L"soon");
    EXPECT_EQ(6000u, Exchange().timeout) << "the stream keeps its time-out";
}

TEST_F(ConnectorTest, StreamsAreTheSameObject)
{
    ComPtr<IStream> input, output;
    EXPECT_HR(S_OK, connector_->get_InputStream(&input));
    EXPECT_HR(S_OK, connector_->get_OutputStream(&output));
    EXPECT_EQ(input.Get(), output.Get());
    EXPECT_NE(nullptr, input.Get());
    EXPECT_HR(E_POINTER, connector_->get_InputStream(nullptr));
}

TEST_F(ConnectorTest, AHeadNeedsAtLeastOneValue)
{
    for (const wchar_t* name : {L"Connection", L"Content-Type", L"Timeout", L"User-Agent"}) Put(name, L"");
    EXPECT_HR(E_FAIL, connector_->BeginMessage());
}

TEST_F(ConnectorTest, MembersTheGatewayConnectorDoesNotHave)
{
    EXPECT_HR(E_NOTIMPL, connector_->ConnectWSDL(nullptr));
    EXPECT_HR(E_NOTIMPL, connector_->Connect());
    EXPECT_HR(E_NOTIMPL, connector_->BeginMessageWSDL(nullptr));
    EXPECT_HR(E_NOTIMPL, connector_->Reset());
}

TEST_F(ConnectorTest, XmlResponseIsTheDecodedBody)
{
    Put(L"EndPointURL", L"http://127.0.0.1:81/");
    Exchange();
    ComPtr<INvxHTTPConnector> own;
    ASSERT_HR(S_OK, connector_.As(&own));
    BSTR text = nullptr;
    ASSERT_HR(S_OK, own->get_XMLResponse(&text));
    EXPECT_STREQ(L"<ok/>", text);
    SysFreeString(text);
}

}  // namespace
