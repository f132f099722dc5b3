// The image tables: the stream addresses are constant; the sizes and the palm entries are
// filled at start-up from the asset records' compressed-size words.
#include "ImageTables.h"

#include <Assets.h>

// Holds the image lists that pair each embedded stream with its compressed size. The stream
// addresses are built in as constants, while the sizes start at zero and are copied in when this
// file's static initialiser runs. For that, each numbered table has a matching list of pointers to
// the size words, and one template copies list to table position by position. The palm list has no
// such pointer list: its entries are written whole, stream and size together. A reader that takes
// a stream from a table before the fills have run finds a size of 0 beside it.
constinit ImageTable<32> BlendFrameTable = {{
    BlendFrame00Asset.stream, BlendFrame01Asset.stream, BlendFrame02Asset.stream, BlendFrame03Asset.stream,
    BlendFrame04Asset.stream, BlendFrame05Asset.stream, BlendFrame06Asset.stream, BlendFrame07Asset.stream,
    BlendFrame08Asset.stream, BlendFrame09Asset.stream, BlendFrame10Asset.stream, BlendFrame11Asset.stream,
    BlendFrame12Asset.stream, BlendFrame13Asset.stream, BlendFrame14Asset.stream, BlendFrame15Asset.stream,
    BlendFrame16Asset.stream, BlendFrame17Asset.stream, BlendFrame18Asset.stream, BlendFrame19Asset.stream,
    BlendFrame20Asset.stream, BlendFrame21Asset.stream, BlendFrame22Asset.stream, BlendFrame23Asset.stream,
    BlendFrame24Asset.stream, BlendFrame25Asset.stream, BlendFrame26Asset.stream, BlendFrame27Asset.stream,
    BlendFrame28Asset.stream, BlendFrame29Asset.stream, BlendFrame30Asset.stream, BlendFrame31Asset.stream}, {}};

// Entry n is the frame numbered n, from 0 to 78, and users index by that number, so a frame
// inserted in the middle shifts every later one. The bound is written out: a surplus entry fails
// to compile, but a missing one compiles and leaves a null pointer in the last slot.
constinit ImageTable<79> AniFrameTable = {{
    AniFrame00Asset.stream, AniFrame01Asset.stream, AniFrame02Asset.stream, AniFrame03Asset.stream,
    AniFrame04Asset.stream, AniFrame05Asset.stream, AniFrame06Asset.stream, AniFrame07Asset.stream,
    AniFrame08Asset.stream, AniFrame09Asset.stream, AniFrame10Asset.stream, AniFrame11Asset.stream,
    AniFrame12Asset.stream, AniFrame13Asset.stream, AniFrame14Asset.stream, AniFrame15Asset.stream,
    AniFrame16Asset.stream, AniFrame17Asset.stream, AniFrame18Asset.stream, AniFrame19Asset.stream,
    AniFrame20Asset.stream, AniFrame21Asset.stream, AniFrame22Asset.stream, AniFrame23Asset.stream,
    AniFrame24Asset.stream, AniFrame25Asset.stream, AniFrame26Asset.stream, AniFrame27Asset.stream,
    AniFrame28Asset.stream, AniFrame29Asset.stream, AniFrame30Asset.stream, AniFrame31Asset.stream,
    AniFrame32Asset.stream, AniFrame33Asset.stream, AniFrame34Asset.stream, AniFrame35Asset.stream,
    AniFrame36Asset.stream, AniFrame37Asset.stream, AniFrame38Asset.stream, AniFrame39Asset.stream,
    AniFrame40Asset.stream, AniFrame41Asset.stream, AniFrame42Asset.stream, AniFrame43Asset.stream,
    AniFrame44Asset.stream, AniFrame45Asset.stream, AniFrame46Asset.stream, AniFrame47Asset.stream,
    AniFrame48Asset.stream, AniFrame49Asset.stream, AniFrame50Asset.stream, AniFrame51Asset.stream,
    AniFrame52Asset.stream, AniFrame53Asset.stream, AniFrame54Asset.stream, AniFrame55Asset.stream,
    AniFrame56Asset.stream, AniFrame57Asset.stream, AniFrame58Asset.stream, AniFrame59Asset.stream,
    AniFrame60Asset.stream, AniFrame61Asset.stream, AniFrame62Asset.stream, AniFrame63Asset.stream,
    AniFrame64Asset.stream, AniFrame65Asset.stream, AniFrame66Asset.stream, AniFrame67Asset.stream,
    AniFrame68Asset.stream, AniFrame69Asset.stream, AniFrame70Asset.stream, AniFrame71Asset.stream,
    AniFrame72Asset.stream, AniFrame73Asset.stream, AniFrame74Asset.stream, AniFrame75Asset.stream,
    AniFrame76Asset.stream, AniFrame77Asset.stream, AniFrame78Asset.stream}, {}};

// The second, empty brace pair is the size array, which zero-initialises every size. This constant
// initialisation is complete before any dynamic initialiser runs, so the later fill can't be
// overwritten by the table's own set-up.
constinit ImageTable<10> CloudTextureTable = {{
    Cloud0Asset.stream, Cloud1Asset.stream, Cloud2Asset.stream, Cloud3Asset.stream,
    Cloud4Asset.stream, Cloud5Asset.stream, Cloud6Asset.stream, Cloud7Asset.stream,
    Cloud8Asset.stream, Cloud9Asset.stream}, {}};

// Unlike the other tables, this one has no streams until FillPalmTextureTable runs; its count
// starts at 0, so a loop bounded by the count does nothing before then.
constinit PalmTextureList PalmTextureTable = {};

namespace {

// Each entry's compressed-size word, in table order.
constexpr const uint32_t* kBlendFrameSizeWords[32] = {
    &BlendFrame00Asset.compressedSize, &BlendFrame01Asset.compressedSize, &BlendFrame02Asset.compressedSize,
    &BlendFrame03Asset.compressedSize, &BlendFrame04Asset.compressedSize, &BlendFrame05Asset.compressedSize,
    &BlendFrame06Asset.compressedSize, &BlendFrame07Asset.compressedSize, &BlendFrame08Asset.compressedSize,
    &BlendFrame09Asset.compressedSize, &BlendFrame10Asset.compressedSize, &BlendFrame11Asset.compressedSize,
    &BlendFrame12Asset.compressedSize, &BlendFrame13Asset.compressedSize, &BlendFrame14Asset.compressedSize,
    &BlendFrame15Asset.compressedSize, &BlendFrame16Asset.compressedSize, &BlendFrame17Asset.compressedSize,
    &BlendFrame18Asset.compressedSize, &BlendFrame19Asset.compressedSize, &BlendFrame20Asset.compressedSize,
    &BlendFrame21Asset.compressedSize, &BlendFrame22Asset.compressedSize, &BlendFrame23Asset.compressedSize,
    &BlendFrame24Asset.compressedSize, &BlendFrame25Asset.compressedSize, &BlendFrame26Asset.compressedSize,
    &BlendFrame27Asset.compressedSize, &BlendFrame28Asset.compressedSize, &BlendFrame29Asset.compressedSize,
    &BlendFrame30Asset.compressedSize, &BlendFrame31Asset.compressedSize};
// Holds addresses rather than values, because the address of a static object's member is a
// constant expression even where its value is to be read at run time. The order must repeat
// AniFrameTable's: a swapped pair here would compile and give two streams each other's size. A
// missing entry would leave a null pointer at the end, which FillSizes would then dereference.
constexpr const uint32_t* kAniFrameSizeWords[79] = {
    &AniFrame00Asset.compressedSize, &AniFrame01Asset.compressedSize, &AniFrame02Asset.compressedSize,
    &AniFrame03Asset.compressedSize, &AniFrame04Asset.compressedSize, &AniFrame05Asset.compressedSize,
    &AniFrame06Asset.compressedSize, &AniFrame07Asset.compressedSize, &AniFrame08Asset.compressedSize,
    &AniFrame09Asset.compressedSize, &AniFrame10Asset.compressedSize, &AniFrame11Asset.compressedSize,
    &AniFrame12Asset.compressedSize, &AniFrame13Asset.compressedSize, &AniFrame14Asset.compressedSize,
    &AniFrame15Asset.compressedSize, &AniFrame16Asset.compressedSize, &AniFrame17Asset.compressedSize,
    &AniFrame18Asset.compressedSize, &AniFrame19Asset.compressedSize, &AniFrame20Asset.compressedSize,
    &AniFrame21Asset.compressedSize, &AniFrame22Asset.compressedSize, &AniFrame23Asset.compressedSize,
    &AniFrame24Asset.compressedSize, &AniFrame25Asset.compressedSize, &AniFrame26Asset.compressedSize,
    &AniFrame27Asset.compressedSize, &AniFrame28Asset.compressedSize, &AniFrame29Asset.compressedSize,
    &AniFrame30Asset.compressedSize, &AniFrame31Asset.compressedSize, &AniFrame32Asset.compressedSize,
    &AniFrame33Asset.compressedSize, &AniFrame34Asset.compressedSize, &AniFrame35Asset.compressedSize,
    &AniFrame36Asset.compressedSize, &AniFrame37Asset.compressedSize, &AniFrame38Asset.compressedSize,
    &AniFrame39Asset.compressedSize, &AniFrame40Asset.compressedSize, &AniFrame41Asset.compressedSize,
    &AniFrame42Asset.compressedSize, &AniFrame43Asset.compressedSize, &AniFrame44Asset.compressedSize,
    &AniFrame45Asset.compressedSize, &AniFrame46Asset.compressedSize, &AniFrame47Asset.compressedSize,
    &AniFrame48Asset.compressedSize, &AniFrame49Asset.compressedSize, &AniFrame50Asset.compressedSize,
    &AniFrame51Asset.compressedSize, &AniFrame52Asset.compressedSize, &AniFrame53Asset.compressedSize,
    &AniFrame54Asset.compressedSize, &AniFrame55Asset.compressedSize, &AniFrame56Asset.compressedSize,
    &AniFrame57Asset.compressedSize, &AniFrame58Asset.compressedSize, &AniFrame59Asset.compressedSize,
    &AniFrame60Asset.compressedSize, &AniFrame61Asset.compressedSize, &AniFrame62Asset.compressedSize,
    &AniFrame63Asset.compressedSize, &AniFrame64Asset.compressedSize, &AniFrame65Asset.compressedSize,
    &AniFrame66Asset.compressedSize, &AniFrame67Asset.compressedSize, &AniFrame68Asset.compressedSize,
    &AniFrame69Asset.compressedSize, &AniFrame70Asset.compressedSize, &AniFrame71Asset.compressedSize,
    &AniFrame72Asset.compressedSize, &AniFrame73Asset.compressedSize, &AniFrame74Asset.compressedSize,
    &AniFrame75Asset.compressedSize, &AniFrame76Asset.compressedSize, &AniFrame77Asset.compressedSize,
    &AniFrame78Asset.compressedSize};
// Ten words for the ten cloud streams; an image added to CloudTextureTable needs its word at the
// same position here, and both bounds raised together.
constexpr const uint32_t* kCloudSizeWords[10] = {
    &Cloud0Asset.compressedSize, &Cloud1Asset.compressedSize, &Cloud2Asset.compressedSize,
    &Cloud3Asset.compressedSize, &Cloud4Asset.compressedSize, &Cloud5Asset.compressedSize,
    &Cloud6Asset.compressedSize, &Cloud7Asset.compressedSize, &Cloud8Asset.compressedSize,
    &Cloud9Asset.compressedSize};

// Count is deduced from the table and from the word list alike, so a table paired with a list of
// another length doesn't compile. Only the lengths are checked that way; matching order is left to
// the two lists. Taking the list by reference keeps its bound, which a plain pointer parameter
// would lose.
template <size_t Count>
void FillSizes(ImageTable<Count>& table, const uint32_t* const (&words)[Count]) {
    // The same index is used on both sides: word 10 of the AniFrame list becomes size[10], beside
    // the stream in data[10].
    for (size_t i = 0; i < Count; ++i) table.size[i] = *words[i];
}

// Start-up, after the asset records (constant data) and before any scene object exists.
[[maybe_unused]] const bool kFilled = (FillPalmTextureTable(), FillImageTableSizes(), true);

}  // namespace

// Writes every entry and the count outright, without reading what was there, so it can be called
// again at any time with the same result. Another file's static initialiser that needs the palm
// list should call this first, as the language sets no initialisation order between ordinary
// globals of different files.
void FillPalmTextureTable() {
    // By attribute id: 0 bark, 1 frond, 2 frond strip, 3 crown.
    PalmTextureTable.entries[0] = {PalmBarkAsset.stream, PalmBarkAsset.compressedSize};
    // The slot number is the attribute id by which a mesh subset finds its image, so these lines
    // can run in any order but their indices can't be exchanged.
    PalmTextureTable.entries[1] = {PalmFrondAsset.stream, PalmFrondAsset.compressedSize};
    PalmTextureTable.entries[2] = {PalmFrondStripAsset.stream, PalmFrondStripAsset.compressedSize};
    PalmTextureTable.entries[3] = {PalmCrownAsset.stream, PalmCrownAsset.compressedSize};
    // The end marker takes the fifth and last slot of the array. A fifth image would need a larger
    // array in PalmTextureList, with this marker moved to the new last slot.
    PalmTextureTable.entries[4] = {nullptr, 0};
    // Counts the images without the end marker: valid ids are 0 to 3, and a loop up to the count
    // stops just before the null entry.
    PalmTextureTable.count = 4;
}

// Touches only the size arrays of the three numbered tables; their streams are already in place,
// and the palm list is filled separately. The three calls are independent of each other, so their
// order is free.
void FillImageTableSizes() {
    FillSizes(BlendFrameTable, kBlendFrameSizeWords);
    FillSizes(AniFrameTable, kAniFrameSizeWords);
    FillSizes(CloudTextureTable, kCloudSizeWords);
}
