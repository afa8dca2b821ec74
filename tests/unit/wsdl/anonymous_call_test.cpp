// The WSDL-driven call against the sample service: binding by name and type,
// plain and table results, faults and unknown methods (traced).
#include <gtest/gtest.h>

#include <string>

#include "NvxWebSvc.h"
#include "base/common/bstr.h"
#include "base/common/com_ptr.h"
#include "mssoap.h"
#include "base/common/error_info.h"
#include "test_support.h"
#include "variants.h"

namespace {

using nvx::Bstr;
using nvx::ComPtr;
using nvx::test::ComApartment;
using nvx::test::OwnedVariant;
using nvx::test::ServiceUrl;

class AnonymousCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        caller_ = nvx::test::CreateInProcess<IComWebSvc>(CLSID_ComWebSvc);
        ASSERT_TRUE(caller_);
        // The call follows the transport; these run without the gateway.
        ASSERT_HR(S_OK, caller_->put_SoapTransportProtocol(SoapOverHTTP));
        service_ = ServiceUrl("sample", L"/");
        ASSERT_FALSE(service_.empty());
    }

    HRESULT Call(const std::wstring& location, const wchar_t* method, const VARIANT& names, const VARIANT& values,
                 VARIANT* result)
    {
        const Bstr wsdl(location);
        const Bstr webMethod(method);
        return caller_->get_AnonymousCall(wsdl.Get(), webMethod.Get(), names, values, result);
    }

    // Describe's text for these arguments.
    std::wstring Describe(const VARIANT& names, const VARIANT& values)
    {
        VARIANT result;
        VariantInit(&result);
        EXPECT_HR(S_OK, Call(service_, L"Describe", names, values, &result));
        std::wstring text = V_VT(&result) == VT_BSTR ? V_BSTR(&result) : L"(not text)";
        VariantClear(&result);
        return text;
    }

    ComApartment apartment_;
    ComPtr<IComWebSvc> caller_;
    std::wstring service_;
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST_F(AnonymousCallTest, ArgumentsBindByNameInAnyOrderAndConvertToTheirTypes)
{
    auto names = OwnedVariant::StringArray({L"name", L"when", L"flag", L"ratio", L"count"});
    auto values =
        OwnedVariant::VariantArray({OwnedVariant::String(L"x"), OwnedVariant::String(L"2024-01-02 03:04:05"),
                                    OwnedVariant::Bool(true), OwnedVariant::String(L"2.5"), OwnedVariant::I4(3)});
    const std::wstring text = Describe(*names.Get(), *values.Get());
    for (const wchar_t* part : {L"count=3", L"ratio=2.5", L"flag=true", L"when=2024-01-02T03:04:05", L"name=x"})
        EXPECT_NE(std::wstring::npos, text.find(part)) << Narrow(text) << " lacks " << Narrow(part);
}

TEST_F(AnonymousCallTest, UnknownNamesAreIgnoredAndMissingOnesSentEmpty)
{
    auto names = OwnedVariant::StringArray({L"count", L"nonsense", L"Name"});
    auto values = OwnedVariant::VariantArray({OwnedVariant::I4(4), OwnedVariant::I4(9), OwnedVariant::String(L"y")});
    const std::wstring text = Describe(*names.Get(), *values.Get());
    EXPECT_NE(std::wstring::npos, text.find(L"count=4")) << Narrow(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"name=y")) << "Name is not name: " << Narrow(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"ratio=2")) << Narrow(text);
}

TEST_F(AnonymousCallTest, AValueThatDoesNotConvertFailsTheCall)
{
    auto names = OwnedVariant::String(L"count");
    auto values = OwnedVariant::VariantArray({OwnedVariant::String(L"three")});
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(DISP_E_TYPEMISMATCH, Call(service_, L"Describe", *names.Get(), *values.Get(), &result));
    EXPECT_EQ(VT_EMPTY, V_VT(&result));
    EXPECT_EQ(0u, nvx::TakeErrorDescription().rfind(L"The argument count of Describe cannot be converted", 0));
}

TEST_F(AnonymousCallTest, ThePlainResultComesBackUnchanged)
{
    auto names = OwnedVariant::StringArray({L"b", L"a"});
    auto values = OwnedVariant::VariantArray({OwnedVariant::I4(3), OwnedVariant::I4(2)});
    for (const std::wstring& location : {service_, L" \t" + service_ + L"?WSDL  "}) {
        VARIANT result;
        VariantInit(&result);
        ASSERT_HR(S_OK, Call(location, L"Add", *names.Get(), *values.Get(), &result)) << Narrow(location);
        EXPECT_EQ(VT_I4, V_VT(&result));
        EXPECT_EQ(5, V_I4(&result));
    }
}

TEST_F(AnonymousCallTest, ADataSetBecomesATable)
{
    for (LONG rows : {0, 1, 2}) {
        auto names = OwnedVariant::String(L"rows");
        auto values = OwnedVariant::VariantArray({OwnedVariant::I4(rows)});
        VARIANT table;
        VariantInit(&table);
        ASSERT_HR(S_OK, Call(service_, L"GetTable", *names.Get(), *values.Get(), &table));
        ASSERT_EQ(VT_ARRAY | VT_VARIANT, V_VT(&table)) << rows << " rows";
        SAFEARRAY* array = V_ARRAY(&table);
        EXPECT_EQ(rows == 0 ? 1u : 2u, SafeArrayGetDim(array));
        LONG upper = -1;
        SafeArrayGetUBound(array, 1, &upper);
        EXPECT_EQ(rows == 0 ? 2 : rows, upper) << "three column names, or a header row and the rows";
        if (rows > 0) {
            LONG header[2] = {0, 1}, last[2] = {rows, 1};
            VARIANT cell;
            VariantInit(&cell);
            SafeArrayGetElement(array, header, &cell);
            EXPECT_STREQ(L"Name", V_BSTR(&cell));
            VariantClear(&cell);
            SafeArrayGetElement(array, last, &cell);
            EXPECT_EQ(L"Item " + std::to_wstring(rows), std::wstring(V_BSTR(&cell)));
            VariantClear(&cell);
        }
        VariantClear(&table);
    }
}

TEST_F(AnonymousCallTest, AFaultIsTheCallsFailure)
{
    auto names = OwnedVariant::String(L"message");
    auto values = OwnedVariant::VariantArray({OwnedVariant::String(L"no")});
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(DISP_E_EXCEPTION, Call(service_, L"Fail", *names.Get(), *values.Get(), &result));
    EXPECT_EQ(L"no", nvx::TakeErrorDescription()) << "the fault's text is the description";
}

// Nothing comes back, but the trace says what the WSDL offers instead.
TEST_F(AnonymousCallTest, AnUnknownMethodGivesNothingAndTracesWhy)
{
    ComPtr<INvxTracer> tracer;
    ASSERT_HR(S_OK, caller_->QueryInterface(IID_INvxTracer, reinterpret_cast<void**>(tracer.GetAddressOf())));
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"nvx-anonymous-call-missing.log";
    DeleteFileW(path.c_str());
    ASSERT_HR(S_OK, tracer->put_OutputFile(Bstr(path).Get()));

    VARIANT result;
    VariantInit(&result);
    auto missing = OwnedVariant::Missing();
    EXPECT_HR(S_OK, Call(service_, L"add", *missing.Get(), *missing.Get(), &result)) << "method names are exact";
    EXPECT_EQ(VT_EMPTY, V_VT(&result));
    ASSERT_HR(S_OK, tracer->put_OutputFile(nullptr));

    std::string trace;
    char buffer[4096];
    DWORD read = 0;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        trace.append(buffer, read);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(path.c_str());
    EXPECT_NE(trace.find("offers no operation add"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Add"), std::string::npos) << "what it offers instead: " << trace;
}

// A WSDL location that would break the request line is refused before
// anything is fetched, by the WSDL-driven call and by both readers.
TEST_F(AnonymousCallTest, HeadBreakingWsdlLocationsAreRefused)
{
    const std::wstring hostile[] = {service_ + L"\r\nX-Injected: yes", service_ + L" HTTP/1.1",
                                    service_ + std::wstring(L"\0x", 2)};
    auto missing = OwnedVariant::Missing();
    for (const std::wstring& location : hostile) {
        SCOPED_TRACE(Narrow(location));
        VARIANT result;
        VariantInit(&result);
        const Bstr wsdl(location);
        const Bstr method(L"Describe");
        SetErrorInfo(0, nullptr);
        EXPECT_HR(E_INVALIDARG,
                  caller_->get_AnonymousCall(wsdl.Get(), method.Get(), *missing.Get(), *missing.Get(), &result));
        EXPECT_EQ(L"Invalid WSDLFile: spaces and control characters cannot be sent in a URL",
                  nvx::test::ErrorDescription());
        for (const _SOAPTRANSPORT_ transport : {SoapOverNXComm, SoapOverHTTP}) {
            caller_->put_SoapTransportProtocol(transport);
            ComPtr<IDispatch> handedOut;
            ASSERT_HR(S_OK, caller_->get_WSDLReader(&handedOut));
            ComPtr<IWSDLReader> reader;
            ASSERT_HR(S_OK, handedOut.As(&reader));
            EXPECT_HR(E_INVALIDARG, reader->Load(wsdl.Get(), Bstr(L"").Get())) << "transport " << transport;
        }
    }
}

TEST_F(AnonymousCallTest, AnUnreadableWsdlFails)
{
    VARIANT result;
    VariantInit(&result);
    auto missing = OwnedVariant::Missing();
    EXPECT_HR(E_FAIL, Call(L"http://alice:secret@127.0.0.1:9/", L"Add", *missing.Get(), *missing.Get(), &result));
    const std::wstring description = nvx::TakeErrorDescription();
    EXPECT_EQ(0u, description.rfind(L"The WSDL at http://127.0.0.1:9/?WSDL could not be read: ", 0))
        << Narrow(description);
    EXPECT_EQ(std::wstring::npos, description.find(L"secret"));
}

}  // namespace
