// D3DXAssembleShader and ID3DXBuffer as the shader cache calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <d3dx9.h>

namespace {

// The last four characters are garbage, so the length passed is size minus 4. An assembler that
// looked for a NUL would run into them and fail on the @ signs.
TEST(D3DXAssembleShader, assembles_text_that_is_not_nul_terminated) {
    // The length excludes the trailing garbage, as with an inflated text in a larger buffer.
    const std::string text = "vs_1_1\ndcl_position v0\nmov oPos, v0\n@@@@";
    LPD3DXBUFFER shader = nullptr, errors = nullptr;
    HRESULT hr =
        D3DXAssembleShader(text.data(), UINT(text.size() - 4), nullptr, nullptr, 0, &shader, &errors);
    ASSERT_GE(hr, 0);
    ASSERT_NE(nullptr, shader);
    // Version token, then dcl with its usage token and v0, then mov with oPos and v0, then the end
    // token. The source v0 ends in E40000, the unswizzled xyzw order, while both destinations
    // carry the full write mask 0F0000.
    const DWORD expected[] = {0xFFFE0101u, 0x0000001Fu, 0x80000000u, 0x900F0000u,
                              0x00000001u, 0xC00F0000u, 0x90E40000u, 0x0000FFFFu};
    ASSERT_EQ(sizeof expected, shader->GetBufferSize());
    EXPECT_EQ(0, std::memcmp(expected, shader->GetBufferPointer(), sizeof expected));
    EXPECT_EQ(0u, shader->Release());
    if (errors) errors->Release();
}

TEST(D3DXAssembleShader, failure_returns_nul_terminated_text_naming_the_line) {
    const std::string text = "ps_2_0\ndcl t0\n\nfoo r0, t0\n";
    LPD3DXBUFFER shader = nullptr, errors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr, 0, &shader, &errors);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(nullptr, shader);
    // The next checks read through this pointer, and a size of 0 would make the index of the last
    // byte wrap, so both stop the test.
    ASSERT_NE(nullptr, errors);
    const char* message = static_cast<const char*>(errors->GetBufferPointer());
    ASSERT_GT(errors->GetBufferSize(), 0u);
    EXPECT_EQ('\0', message[errors->GetBufferSize() - 1]);
    EXPECT_STREQ("(4): error: unknown instruction 'foo'\n", message);
    errors->Release();
}

TEST(D3DXAssembleShader, buffer_counts_references_and_answers_its_interfaces) {
    const std::string text = "ps_1_1\ntex t0\nmov r0, t0\n";
    LPD3DXBUFFER shader = nullptr;
    ASSERT_GE(D3DXAssembleShader(text.data(), UINT(text.size()), nullptr, nullptr, 0, &shader, nullptr), 0);
    void* same = nullptr;
    ASSERT_EQ(S_OK, shader->QueryInterface(IID_ID3DXBuffer, &same));
    EXPECT_EQ(shader, same);
    // The count goes from 1 to 2 with QueryInterface and back to 1 here.
    EXPECT_EQ(1u, shader->Release());  // the reference QueryInterface added
    // A non-null start value shows that the failed query itself writes null. It must add no
    // reference either, or the counts below would be one too high.
    void* none = reinterpret_cast<void*>(1);
    const GUID other = {1, 2, 3, {}};
    EXPECT_EQ(E_NOINTERFACE, shader->QueryInterface(other, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(2u, shader->AddRef());
    EXPECT_EQ(1u, shader->Release());
    EXPECT_EQ(0u, shader->Release());
}

}  // namespace
