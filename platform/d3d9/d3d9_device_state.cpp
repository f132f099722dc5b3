// Device state: render, sampler and texture-stage states, bindings, shaders, constants and state blocks.
#include <algorithm>
#include <array>
#include <cstring>

#include "d3d9_device.h"

namespace btd3d {
namespace {

// Every D3DRENDERSTATETYPE value; a state not listed here is invalid.
constexpr uint16_t kValidRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209,
};

// The list as a lookup table: SetRenderState is among the most frequent calls.
constexpr std::array<bool, 256> kRenderStateTable = [] {
    // Value-initialised to false, so the gaps in the list stay rejected. The size must exceed the
    // largest listed state, which is 209; an entry past the end would stop this constexpr from
    // compiling.
    std::array<bool, 256> table{};
    for (uint16_t s : kValidRenderStates) table[s] = true;
    return table;
}();

// The bound check has to come first: state arrives straight from the caller and may be larger than
// the table.
bool ValidRenderState(DWORD state) { return state < kRenderStateTable.size() && kRenderStateTable[state]; }

// Render states whose value changes generated shader code.
bool ChangesProgram(DWORD state) {
    // These five make ApplyRenderState set programDirty_ on top of rasterDirty_. A state that
    // starts to affect the generated shader text must be added here, or changing it would leave
    // the old program in use.
    return state == D3DRS_FOGENABLE || state == D3DRS_FOGTABLEMODE || state == D3DRS_FOGVERTEXMODE ||
           state == D3DRS_ALPHATESTENABLE || state == D3DRS_ALPHAFUNC;
}

// The gaps between the ranges are rejected. The largest accepted type is 32, so the second
// dimension of state_.stage needs at least 33 entries, as the type is used directly as an index.
bool ValidStageState(DWORD type) { return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) || type == 32; }

// Returns the length of a shader token stream in DWORDs, counting both the version token at the
// front and the end token. The stream must contain an end token, because nothing else stops the
// scan.
size_t TokenCount(const DWORD* f) {
    // Starts past the version token, which both callers have already checked.
    size_t i = 1;
    while (f[i] != 0x0000FFFF) {
        // A comment token holds its length in DWORDs in its upper half, and its payload may
        // contain any bits, including the end pattern, so it is stepped over whole. For 0x0003FFFE
        // the length is 3 and i moves on by 4: the token itself plus three DWORDs.
        if ((f[i] & 0xFFFF) == 0xFFFE)
            i += 1 + ((f[i] & D3DSI_COMMENTSIZE_MASK) >> D3DSI_COMMENTSIZE_SHIFT);
        else
            ++i;
    }
    // i is the index of the end token, so one more gives the count. A version token, one other
    // token and the end token leave i at 2 and return 3.
    return i + 1;
}

}  // namespace

// ---- render, stage and sampler states ----

void Device::ApplyRenderState(DWORD state, DWORD value) {
    // Shared by SetRenderState and state block playback. Setting a value that is already current
    // returns before any dirty flag is raised, so redundant calls cause no later work. The index
    // isn't checked here; SetRenderState validates it before a state can be applied or recorded.
    if (state_.render[state] == value) return;
    state_.render[state] = value;
    rasterDirty_ = true;
    if (ChangesProgram(state)) programDirty_ = true;
}

// While a block is being recorded the value goes into the block and the live state stays as it
// was. Validation runs first in both cases, so a recorded operation can later be applied without
// another check.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (!ValidRenderState(state)) BT_RETURN(D3DERR_INVALIDCALL, "SetRenderState", state, value);
    if (recording_)
        recording_->Record({StateOp::Kind::Render, 0, DWORD(state), value, nullptr, nullptr});
    else
        ApplyRenderState(state, value);
    BT_RETURN(D3D_OK, "SetRenderState", state, value);
}

// Reads the live state. A value set during recording isn't visible here until the block is
// applied.
HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !ValidRenderState(state)) BT_RETURN(D3DERR_INVALIDCALL, "GetRenderState", state, value);
    *value = state_.render[state];
    BT_RETURN(D3D_OK, "GetRenderState", state, *value);
}

// Stage states feed the fixed-function pixel path, so with a pixel shader bound the value is
// stored without dirtying the program. Nothing is lost by that: unbinding the shader goes through
// ApplyPixelShader, which sets programDirty_ itself.
void Device::ApplyStageState(DWORD stage, DWORD type, DWORD value) {
    if (state_.stage[stage][type] == value) return;
    state_.stage[stage][type] = value;
    if (!state_.pixelShader) programDirty_ = true;
}

// There are eight fixed-function stages, 0 to 7, although textures and samplers have sixteen
// slots.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= 8 || !ValidStageState(type)) BT_RETURN(D3DERR_INVALIDCALL, "SetTextureStageState", stage, type, value);
    if (recording_)
        recording_->Record({StateOp::Kind::Stage, stage, DWORD(type), value, nullptr, nullptr});
    else
        ApplyStageState(stage, type, value);
    BT_RETURN(D3D_OK, "SetTextureStageState", stage, type, value);
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= 8 || !ValidStageState(type)) BT_RETURN(D3DERR_INVALIDCALL, "GetTextureStageState", stage, type);
    *value = state_.stage[stage][type];
    BT_RETURN(D3D_OK, "GetTextureStageState", stage, type, *value);
}

// Dirtiness is tracked per sampler, one bit each, so a change to sampler 3 sets bit 0x8 and leaves
// the others alone.
void Device::ApplySamplerState(DWORD sampler, DWORD type, DWORD value) {
    if (state_.sampler[sampler][type] == value) return;
    state_.sampler[sampler][type] = value;
    samplerDirty_ |= 1u << sampler;
}

// Samplers 0 to 15 are accepted. Direct3D numbers the displacement-map and vertex-texture samplers
// from 256 upwards, so those are refused with D3DERR_INVALIDCALL.
HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= 16 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET)
        BT_RETURN(D3DERR_INVALIDCALL, "SetSamplerState", sampler, type, value);
    if (recording_)
        recording_->Record({StateOp::Kind::Sampler, sampler, DWORD(type), value, nullptr, nullptr});
    else
        ApplySamplerState(sampler, type, value);
    BT_RETURN(D3D_OK, "SetSamplerState", sampler, type, value);
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= 16 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET)
        BT_RETURN(D3DERR_INVALIDCALL, "GetSamplerState", sampler, type);
    *value = state_.sampler[sampler][type];
    BT_RETURN(D3D_OK, "GetSamplerState", sampler, type, *value);
}

HRESULT Device::ValidateDevice(DWORD* passes) {
    // Every state this layer accepts renders in one pass.
    if (!passes) BT_RETURN(D3DERR_INVALIDCALL, "ValidateDevice", passes);
    *passes = 1;
    BT_RETURN(D3D_OK, "ValidateDevice", *passes);
}

// ---- transforms ----

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    if (!m || DWORD(state) >= state_.transforms.size()) BT_RETURN(D3DERR_INVALIDCALL, "SetTransform", state, m);
    state_.transforms[state] = *m;
    if (!state_.vertexShader) programDirty_ = true;  // the fixed-function transform is a uniform of the program
    BT_RETURN(D3D_OK, "SetTransform", state, m);
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
    if (!m || DWORD(state) >= state_.transforms.size()) BT_RETURN(D3DERR_INVALIDCALL, "GetTransform", state, m);
    *m = state_.transforms[state];
    BT_RETURN(D3D_OK, "GetTransform", state, m);
}

// ---- textures ----

void Device::ApplyTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // The view supplies two separate things: the image store that is sampled and the keeper that
    // holds its lifetime. Both are null-tested by their users, since a null texture unbinds the
    // stage.
    TextureView view = ViewOf(texture);
    ImageStore* old = state_.textures[stage];
    // The program depends on the kind of texture in each stage and on whether there is one, not on
    // which texture it is. Replacing one 2D texture with another leaves programDirty_ alone; going
    // from 2D to cube, or from empty to 2D, sets it. An empty stage counts as Tex2D in the first
    // test, so the second test is what catches binding and unbinding. The old store must be read
    // before the keeper is reset below, which may let it go.
    if ((old ? old->recipe.kind : btgl::TexKind::Tex2D) != (view.images ? view.images->recipe.kind : btgl::TexKind::Tex2D) ||
        (old == nullptr) != (view.images == nullptr))
        programDirty_ = true;
    // Resetting the keeper may end the old texture's life and so lead to ForgetImages, which
    // clears slots still pointing at the old store. The new pointers are therefore written after
    // this line.
    state_.textureKeepers[stage].Reset(view.keeper);
    textureMask_ |= 1u << stage;
    state_.textures[stage] = view.images;
    state_.textureIfaces[stage] = texture;
}

// A recorded texture carries its keeper, which the block binds, so the texture can outlive the
// application's last Release for as long as the block refers to it.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= 16) BT_RETURN(D3DERR_INVALIDCALL, "SetTexture", stage, texture);
    if (recording_)
        recording_->Record({StateOp::Kind::Texture, stage, 0, 0, texture, ViewOf(texture).keeper});
    else
        ApplyTexture(stage, texture);
    BT_RETURN(D3D_OK, "SetTexture", stage, texture);
}

// Hands back the interface pointer that was set, not the image store behind it. The added
// reference belongs to the caller; an empty stage gives null with D3D_OK.
HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** out) {
    if (!out || stage >= 16) BT_RETURN(D3DERR_INVALIDCALL, "GetTexture", stage, out);
    *out = state_.textureIfaces[stage];
    if (*out) (*out)->AddRef();
    BT_RETURN(D3D_OK, "GetTexture", stage, *out);
}

// Forgets an image store that is going away (it may be bound through a released texture).
void Device::ForgetImages(ImageStore* images) {
    // The same store can be bound to several stages, so the loop doesn't stop at the first match.
    for (size_t i = 0; i < state_.textures.size(); ++i)
        if (state_.textures[i] == images) {
            // Both raw pointers go together; otherwise GetTexture would call AddRef on an object
            // that is no longer there.
            state_.textures[i] = nullptr;
            state_.textureIfaces[i] = nullptr;
        }
}

// ---- streams and indices ----

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
    // Sixteen streams, the same limit CreateVertexDeclaration puts on the stream number of an
    // element.
    if (stream >= 16) BT_RETURN(D3DERR_INVALIDCALL, "SetStreamSource", stream, vb, offset, stride);
    DeviceState::Stream& s = state_.streams[stream];
    s.buffer.Reset(static_cast<VertexBuffer*>(vb));
    if (vb) {  // unbinding keeps the offset and stride GetStreamSource reports
        s.offset = offset;
        s.stride = stride;
    }
    BT_RETURN(D3D_OK, "SetStreamSource", stream, vb, offset, stride);
}

// The four results are written together or not at all: one null output pointer fails the call
// before anything is stored. The buffer comes back with a reference the caller must release.
HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) {
    if (stream >= 16 || !out || !offset || !stride) BT_RETURN(D3DERR_INVALIDCALL, "GetStreamSource", stream);
    const DeviceState::Stream& s = state_.streams[stream];
    *out = s.buffer.get();
    if (*out) (*out)->AddRef();
    *offset = s.offset;
    *stride = s.stride;
    BT_RETURN(D3D_OK, "GetStreamSource", stream, *out, *offset, *stride);
}

// A null buffer unbinds the indices, since a static_cast of a null pointer stays null.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9* ib) {
    state_.indices.Reset(static_cast<IndexBuffer*>(ib));
    BT_RETURN(D3D_OK, "SetIndices", ib);
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetIndices", out);
    *out = state_.indices.get();
    if (*out) (*out)->AddRef();
    BT_RETURN(D3D_OK, "GetIndices", *out);
}

// ---- declarations ----

VertexDeclaration::VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> e, uint32_t initialRefs)
    : Object(device, false, initialRefs), elements(std::move(e)), id(device->NextId()) {}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device_;
    device_->AddRef();
    return D3D_OK;
}

// Can be called twice: first with a null out to learn the count, then with a buffer of that size.
// The count includes the end marker, which isn't kept in elements, so a declaration of three
// elements reports 4 and writes 4.
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    if (out) {
        std::copy(elements.begin(), elements.end(), out);
        out[elements.size()] = D3DDECL_END();
    }
    *count = UINT(elements.size() + 1);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** out) {
    if (!e || !out) BT_RETURN(D3DERR_INVALIDCALL, "CreateVertexDeclaration", e, out);
    std::vector<D3DVERTEXELEMENT9> elements;
    // Stream 0xFF marks the end of the array and is the one field tested for it. The marker isn't
    // stored; GetDeclaration adds it again.
    for (; e->Stream != 0xFF; ++e) {
        // The length test runs before the push, so exactly MAXD3DDECLLENGTH elements are accepted
        // and one more is refused. On failure *out is left untouched and the call reports the
        // element that was rejected.
        if (e->Stream >= 16 || e->Type >= D3DDECLTYPE_UNUSED || e->Method != D3DDECLMETHOD_DEFAULT ||
            e->Usage > MAXD3DDECLUSAGE || elements.size() >= MAXD3DDECLLENGTH)
            BT_RETURN(D3DERR_INVALIDCALL, "CreateVertexDeclaration", e, out);
        elements.push_back(*e);
    }
    *out = new VertexDeclaration(this, std::move(elements));
    BT_RETURN(D3D_OK, "CreateVertexDeclaration", *out);
}

// Vertex layouts are keyed by declaration, so a new one dirties the layout. The program is
// affected only in fixed-function vertex processing, where no vertex shader defines the inputs.
void Device::ApplyDeclaration(VertexDeclaration* decl) {
    if (state_.declaration.get() == decl) return;
    state_.declaration.Reset(decl);
    layoutDirty_ = true;
    if (!state_.vertexShader) programDirty_ = true;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    auto* d = static_cast<VertexDeclaration*>(decl);
    if (recording_)
        recording_->Record({StateOp::Kind::Declaration, 0, 0, 0, decl, d});
    else {
        // fvf is cleared after the declaration is set, because an explicit declaration replaces an
        // FVF code and GetFVF then reports 0.
        ApplyDeclaration(d);
        state_.fvf = 0;
    }
    BT_RETURN(D3D_OK, "SetVertexDeclaration", decl);
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetVertexDeclaration", out);
    *out = state_.declaration.get();
    if (*out) (*out)->AddRef();
    BT_RETURN(D3D_OK, "GetVertexDeclaration", *out);
}

HRESULT Device::SetFVF(DWORD fvf) {
    // An FVF code is a declaration built once per code and kept by the device.
    auto it = fvfDeclarations_.find(fvf);
    // Built on the first use of a code and found in the map afterwards. Reusing the same object
    // matters beyond the saved work: ApplyDeclaration compares pointers, so setting the same code
    // again dirties nothing.
    if (it == fvfDeclarations_.end()) {
        std::vector<D3DVERTEXELEMENT9> e;
        WORD offset = 0;
        // Appends an element of stream 0 at the running offset, then advances it. The calls below
        // must therefore follow the order FVF vertices have in memory. For XYZ, NORMAL and one 2D
        // texture coordinate the offsets are 0, 12 and 24, and the vertex takes 32 bytes.
        auto add = [&](BYTE type, BYTE usage, BYTE index, WORD size) {
            e.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
            offset = WORD(offset + size);
        };
        DWORD position = fvf & D3DFVF_POSITION_MASK;
        // Pre-transformed positions use POSITIONT and four floats, and carry no blend weights.
        if (position == D3DFVF_XYZRHW) {
            add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
        } else if (position) {
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
            // The XYZBn codes rise in steps of two from D3DFVF_XYZB1, so XYZB3 gives 4 / 2 + 1 = 3
            // betas. Plain XYZ lies below XYZB1 and is set to zero on the next line.
            int betas = position == D3DFVF_XYZW ? 0 : int(position - D3DFVF_XYZB1) / 2 + 1;
            if (position == D3DFVF_XYZ) betas = 0;
            bool lastIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
            // With a LASTBETA flag the final beta holds packed indices instead of a weight. XYZB3
            // with LASTBETA_UBYTE4 gives two weights as FLOAT2 at offset 12 and the indices at
            // offset 20, so the next element starts at 24.
            int weights = lastIndices ? betas - 1 : betas;
            if (weights > 0) add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0, WORD(4 * weights));
            if (lastIndices && betas > 0)
                add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
        }
        if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
        if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
        if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
        // Diffuse and specular share the COLOR usage and are told apart by index, 0 and 1.
        if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
        DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        for (DWORD i = 0; i < texCount; ++i) {
            // Each coordinate set has two bits, starting at bit 16. Set 1 reads bits 18 and 19; a
            // value of 1 there means three floats, 12 bytes.
            DWORD size = (fvf >> (16 + 2 * i)) & 3;  // 0: 2 floats, 1: 3, 2: 4, 3: 1
            static constexpr BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
            static constexpr WORD kSizes[4] = {8, 12, 16, 4};
            add(kTypes[size], D3DDECLUSAGE_TEXCOORD, BYTE(i), kSizes[size]);
        }
        // Created with no public reference and held through Bind instead, so the cached
        // declaration is owned by the device's map and not by a reference the application would
        // have to release.
        auto* decl = new VertexDeclaration(this, std::move(e), 0);
        decl->Bind();
        it = fvfDeclarations_.emplace(fvf, decl).first;
    }
    ApplyDeclaration(it->second);
    // Stored here and not in ApplyDeclaration, which returns early when the declaration is already
    // bound. Without this, setting the cached declaration directly and then its FVF code would
    // leave fvf at 0.
    state_.fvf = fvf;
    BT_RETURN(D3D_OK, "SetFVF", fvf);
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) BT_RETURN(D3DERR_INVALIDCALL, "GetFVF", fvf);
    *fvf = state_.fvf;
    BT_RETURN(D3D_OK, "GetFVF", *fvf);
}

// ---- shaders ----

template <class Iface>
ShaderObject<Iface>::ShaderObject(Device* device, std::vector<uint32_t> t, shader::Program p)
    : Object<Iface>(device, false), tokens(std::move(t)), program(std::move(p)), id(device->NextId()) {}

template <class Iface>
HRESULT ShaderObject<Iface>::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = this->device_;
    this->device_->AddRef();
    return D3D_OK;
}

// Sizes are in bytes, four per token. A null data pointer asks for the size alone; otherwise the
// buffer must have room for the whole token stream, which is the copy taken at creation.
template <class Iface>
HRESULT ShaderObject<Iface>::GetFunction(void* data, UINT* size) {
    if (!size) return D3DERR_INVALIDCALL;
    if (data) std::memcpy(data, tokens.data(), tokens.size() * 4);
    *size = UINT(tokens.size() * 4);
    return D3D_OK;
}

// Each interface has its own IID, so Matches is specialised for both. The specialisations must
// stand before the explicit instantiations at the end.
template <>
bool ShaderObject<IDirect3DVertexShader9>::Matches(REFIID riid) const { return riid == IID_IDirect3DVertexShader9; }
template <>
bool ShaderObject<IDirect3DPixelShader9>::Matches(REFIID riid) const { return riid == IID_IDirect3DPixelShader9; }

// Cached programs and layouts refer to the shader by id, so they are dropped together with it.
template <class Iface>
ShaderObject<Iface>::~ShaderObject() {
    this->device_->Forget(this, id);
}

VertexDeclaration::~VertexDeclaration() { device_->Forget(this); }

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
    // The upper half of the version token tells the shader kinds apart: 0xFFFE for vertex, 0xFFFF
    // for pixel. A vs_2_0 shader starts with 0xFFFE0200. Passing a pixel shader here fails before
    // the stream is scanned.
    if (!function || !out || (function[0] & 0xFFFF0000) != 0xFFFE0000)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateVertexShader", function, out);
    // Copies the tokens, so the caller may free its array after the call, and GetFunction can
    // return them later.
    std::vector<uint32_t> tokens(function, function + TokenCount(function));
    shader::Program program;
    std::string error;
    if (!shader::Parse(tokens, program, error)) {
        std::fprintf(stderr, "Direct3D: vertex shader rejected: %s\n", error.c_str());
        BT_RETURN(D3DERR_INVALIDCALL, "CreateVertexShader", function, out);
    }
    // The object is allocated after parsing has succeeded, so a rejected shader has nothing to
    // clean up and *out stays unchanged. From here on the program must be read through vs, since
    // the local one has been moved from.
    auto* vs = new VertexShader(this, std::move(tokens), std::move(program));
    vs->glsl = shader::WriteVertexGlsl(vs->program);
    vs->inputs = shader::VertexInputs(vs->program);
    *out = vs;
    BT_RETURN(D3D_OK, "CreateVertexShader", function, *out);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
    if (!function || !out || (function[0] & 0xFFFF0000) != 0xFFFF0000)
        BT_RETURN(D3DERR_INVALIDCALL, "CreatePixelShader", function, out);
    // The count includes the end token, so the stored copy is a complete stream that GetFunction
    // can return as it is.
    std::vector<uint32_t> tokens(function, function + TokenCount(function));
    shader::Program program;
    std::string error;
    if (!shader::Parse(tokens, program, error)) {
        std::fprintf(stderr, "Direct3D: pixel shader rejected: %s\n", error.c_str());
        BT_RETURN(D3DERR_INVALIDCALL, "CreatePixelShader", function, out);
    }
    *out = new PixelShader(this, std::move(tokens), std::move(program));
    BT_RETURN(D3D_OK, "CreatePixelShader", function, *out);
}

// A vertex shader is part of the key of both programs and layouts, so both are dirtied. A pixel
// shader affects the program alone. Null selects fixed-function processing.
void Device::ApplyVertexShader(VertexShader* vs) {
    if (state_.vertexShader.get() == vs) return;
    state_.vertexShader.Reset(vs);
    programDirty_ = layoutDirty_ = true;
}

void Device::ApplyPixelShader(PixelShader* ps) {
    if (state_.pixelShader.get() == ps) return;
    state_.pixelShader.Reset(ps);
    programDirty_ = true;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* vs) {
    auto* v = static_cast<VertexShader*>(vs);
    if (recording_)
        recording_->Record({StateOp::Kind::VertexShader, 0, 0, 0, vs, v});
    else
        ApplyVertexShader(v);
    BT_RETURN(D3D_OK, "SetVertexShader", vs);
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetVertexShader", out);
    *out = state_.vertexShader.get();
    if (*out) (*out)->AddRef();
    BT_RETURN(D3D_OK, "GetVertexShader", *out);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* ps) {
    auto* p = static_cast<PixelShader*>(ps);
    if (recording_)
        recording_->Record({StateOp::Kind::PixelShader, 0, 0, 0, ps, p});
    else
        ApplyPixelShader(p);
    BT_RETURN(D3D_OK, "SetPixelShader", ps);
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetPixelShader", out);
    *out = state_.pixelShader.get();
    if (*out) (*out)->AddRef();
    BT_RETURN(D3D_OK, "GetPixelShader", *out);
}

// Destroys the layouts built for a dying declaration. erase returns the next entry, so the
// iterator is advanced only when nothing was removed.
void Device::Forget(VertexDeclaration* decl) {
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->first.declaration == decl->id) {
            backend_->DestroyLayout(it->second);
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops what was built with a dying shader of either kind. The pointer isn't used; it picks this
// overload, and the id does the matching. One id is compared with both vs and ps, so the two kinds
// must not share id values.
void Device::Forget(IUnknown*, uint32_t id) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.vs == id || it->first.ps == id) {
            // These three point into the map's own entries and would dangle after the erase, so
            // they are cleared first.
            if (program_ == &it->second) program_ = nullptr;
            if (vsUploaded_ == &it->second) vsUploaded_ = nullptr;
            if (psUploaded_ == &it->second) psUploaded_ = nullptr;
            // An entry may have no GL program, in which case there is nothing to destroy.
            if (it->second.gl) backend_->DestroyProgram(it->second.gl);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    // Layouts depend on the vertex shader and the declaration, so a pixel shader's id finds
    // nothing here.
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        if (it->first.vs == id) {
            backend_->DestroyLayout(it->second);
            it = layouts_.erase(it);
        } else {
            ++it;
        }
    }
    programDirty_ = layoutDirty_ = true;
}

// ---- constants: register files that persist across shader changes ----

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    if (!data || start + count > 256) BT_RETURN(D3DERR_INVALIDCALL, "SetVertexShaderConstantF", start, data, count);
    std::memcpy(&state_.vsConst[start], data, size_t(count) * 16);
    ++state_.vsChanged;
    // Each written register takes the new value of the change counter, so a reader that remembers
    // an earlier counter value can tell which registers are newer.
    for (UINT i = start; i < start + count; ++i) state_.vsStamp[i] = state_.vsChanged;
    // vsLo_ and vsHi_ are an inclusive range that grows to cover each write: registers 4 to 6 and
    // then 10 give 4 to 10. The count test is needed because start + count - 1 would wrap around
    // for an empty write at register 0.
    if (count) vsLo_ = std::min(vsLo_, start), vsHi_ = std::max(vsHi_, start + count - 1);
    BT_RETURN(D3D_OK, "SetVertexShaderConstantF", start, data, count);
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    if (!data || start + count > 256) BT_RETURN(D3DERR_INVALIDCALL, "GetVertexShaderConstantF", start, data, count);
    std::memcpy(data, &state_.vsConst[start], size_t(count) * 16);
    BT_RETURN(D3D_OK, "GetVertexShaderConstantF", start, data, count);
}

// Works like the vertex version, with its own counter, stamps and range, on a file of 32
// registers. Two registers from 30 fit; two from 31 are refused.
HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    if (!data || start + count > 32) BT_RETURN(D3DERR_INVALIDCALL, "SetPixelShaderConstantF", start, data, count);
    std::memcpy(&state_.psConst[start], data, size_t(count) * 16);
    ++state_.psChanged;
    for (UINT i = start; i < start + count; ++i) state_.psStamp[i] = state_.psChanged;
    if (count) psLo_ = std::min(psLo_, start), psHi_ = std::max(psHi_, start + count - 1);
    BT_RETURN(D3D_OK, "SetPixelShaderConstantF", start, data, count);
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    if (!data || start + count > 32) BT_RETURN(D3DERR_INVALIDCALL, "GetPixelShaderConstantF", start, data, count);
    std::memcpy(data, &state_.psConst[start], size_t(count) * 16);
    BT_RETURN(D3D_OK, "GetPixelShaderConstantF", start, data, count);
}

// ---- state blocks ----

// A block being recorded holds no reference: the device's count rises only when EndStateBlock hands it out.
StateBlock::StateBlock(Device* device) : Object(device, true, 0) {}

// Gives back the Bind that Record or Capture took for each operation that has a keeper.
StateBlock::~StateBlock() {
    for (StateOp& op : ops)
        if (op.keeper) op.keeper->Unbind();
}

HRESULT StateBlock::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device_;
    device_->AddRef();
    return D3D_OK;
}

// An operation is identified by kind, index and type together. Shaders and declarations are
// recorded with index and type 0, so a block holds at most one of each.
void StateBlock::Record(const StateOp& op) {
    // The last value of each state wins; the order of first appearance is kept.
    for (StateOp& o : ops)
        if (o.kind == op.kind && o.index == op.index && o.type == op.type) {
            // Binds the new keeper before unbinding the old one. When both are the same object,
            // the other order could drop its last hold in between.
            if (op.keeper) op.keeper->Bind();
            if (o.keeper) o.keeper->Unbind();
            o = op;
            return;
        }
    if (op.keeper) op.keeper->Bind();
    ops.push_back(op);
}

HRESULT StateBlock::Capture() {
    // Re-reads the current value of every recorded state.
    for (StateOp& op : ops) {
        // The getters' results are ignored because index and type were validated before recording.
        switch (op.kind) {
        case StateOp::Kind::Render: (void)device_->GetRenderState(D3DRENDERSTATETYPE(op.type), &op.value); break;
        case StateOp::Kind::Stage:
            (void)device_->GetTextureStageState(op.index, D3DTEXTURESTAGESTATETYPE(op.type), &op.value);
            break;
        case StateOp::Kind::Sampler:
            (void)device_->GetSamplerState(op.index, D3DSAMPLERSTATETYPE(op.type), &op.value);
            break;
        case StateOp::Kind::Texture: {
            IDirect3DBaseTexture9* now = device_->BoundTexture(op.index);
            Lifetime* keeper = ViewOf(now).keeper;
            // Same order as in Record: the texture may be unchanged since the last capture, and
            // its keeper must not reach zero in between.
            if (keeper) keeper->Bind();
            if (op.keeper) op.keeper->Unbind();
            op.object = now;
            op.keeper = keeper;
            break;
        }
        default: break;  // shaders and the declaration keep what was recorded
        }
    }
    return D3D_OK;
}

HRESULT StateBlock::Apply() {
    // Operations go straight to the live state and bypass the recorder, so applying a block during
    // recording is refused.
    if (device_->Recording()) return D3DERR_INVALIDCALL;
    for (const StateOp& op : ops) device_->ApplyOp(op);
    return D3D_OK;
}

// Calls the Apply functions instead of the public setters, which skips repeated validation but
// keeps their checks for unchanged values. Applying a block that matches the current state
// therefore dirties little.
void Device::ApplyOp(const StateOp& op) {
    switch (op.kind) {
    case StateOp::Kind::Render: ApplyRenderState(op.type, op.value); break;
    case StateOp::Kind::Stage: ApplyStageState(op.index, op.type, op.value); break;
    case StateOp::Kind::Sampler: ApplySamplerState(op.index, op.type, op.value); break;
    case StateOp::Kind::Texture: ApplyTexture(op.index, static_cast<IDirect3DBaseTexture9*>(op.object)); break;
    case StateOp::Kind::VertexShader:
        // The stored object is cast first to the interface it was recorded as and then to the
        // concrete class, reversing the conversion made when it was recorded.
        ApplyVertexShader(static_cast<VertexShader*>(static_cast<IDirect3DVertexShader9*>(op.object)));
        break;
    case StateOp::Kind::PixelShader:
        ApplyPixelShader(static_cast<PixelShader*>(static_cast<IDirect3DPixelShader9*>(op.object)));
        break;
    case StateOp::Kind::Declaration:
        ApplyDeclaration(static_cast<VertexDeclaration*>(static_cast<IDirect3DVertexDeclaration9*>(op.object)));
        // Matches SetVertexDeclaration, where an explicit declaration clears the FVF code.
        state_.fvf = 0;
        break;
    }
}

HRESULT Device::BeginStateBlock() {
    // Blocks don't nest: a second call before EndStateBlock fails and leaves the current recording
    // intact.
    if (recording_) BT_RETURN(D3DERR_INVALIDCALL, "BeginStateBlock");
    recording_ = new StateBlock(this);
    BT_RETURN(D3D_OK, "BeginStateBlock");
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9** out) {
    if (!out || !recording_) BT_RETURN(D3DERR_INVALIDCALL, "EndStateBlock", out);
    *out = recording_;
    // The block was created with a count of zero, so this gives the caller its first reference.
    // Clearing recording_ afterwards sends later setters back to the live state.
    recording_->AddRef();
    recording_ = nullptr;
    BT_RETURN(D3D_OK, "EndStateBlock", *out);
}

// The member templates are defined in this source file, so both versions must be instantiated here
// for other translation units to link against them.
template class ShaderObject<IDirect3DVertexShader9>;
template class ShaderObject<IDirect3DPixelShader9>;

}  // namespace btd3d
