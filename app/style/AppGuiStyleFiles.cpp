/*
 * Names the nine style slots and their files, and converts the three style records to and from a
 * fixed-size file image. The image is a header (magic, version and both block sizes), then the
 * encoded GUI block, then the encoded plot block. Loading reads the file with a size cap and
 * checks every header field before decoding. It commits the records only when both blocks decode;
 * on any failure it prints the reason and installs the default style. Saving builds the same image
 * and passes it to the settings writer.
 */
#include "app/style/AppGuiStyleFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/style/AppGuiBuiltinStyles.h"
#include "base/SettingsFile.h"
#include "platform/RegularFile.h"

namespace {

// The array position is the style's number and selects both its display name and its file name;
// index 5, for example, is "Light".
constexpr const char* kStyleNames[kAppStyleCount] = {"Army",  "Classic", "Dark",  "Default", "Ambrel",
                                                     "Light", "User1",   "User2", "User3"};

bool ValidIndex(int index) { return index >= 0 && index < kAppStyleCount; }

// Integers are stored in the machine's own byte order, with no conversion on write or on read.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
uint32_t GetU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t GetU64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

const char* AppGuiStyleDisplayName(int index) { return ValidIndex(index) ? kStyleNames[index] : nullptr; }

std::string AppGuiStyleFileName(int index)
{
    if (!ValidIndex(index))
        return {};
    return std::string("KX4Style_") + kStyleNames[index] + ".gui";
}

AppGuiStyleRefs AppGuiLiveStyleRefs() { return {pLiveImGuiStyle, pLiveImGuiStyleExt, pLivePlotStyle}; }

void AppGuiBuildStyleFile(const ImGuiStyle& gui, const AppGuiStyleExt& ext, const ImPlotStyle& plot,
                          AppStyleFileImage& out)
{
    // Zeroing first leaves every byte not written below at zero. The magic starts at byte 0, the
    // 64-bit version sits at 16, and the GUI and plot block sizes sit at 24 and 28. The GUI block
    // follows the header, and the plot block follows the GUI block.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, kAppStyleMagic, sizeof kAppStyleMagic);
    PutU64(out + 16, kAppStyleVersion);
    PutU32(out + 24, static_cast<uint32_t>(kAppGuiStyleBlockSize));
    PutU32(out + 28, static_cast<uint32_t>(kAppPlotStyleBlockSize));
    AppGuiStyleEncode(gui, ext, *reinterpret_cast<AppGuiStyleBlock*>(out + kAppStyleHeaderSize));
    AppPlotStyleEncode(plot,
                       *reinterpret_cast<AppPlotStyleBlock*>(out + kAppStyleHeaderSize + kAppGuiStyleBlockSize));
}

bool AppGuiParseStyleFile(const uint8_t* data, std::size_t size, const AppGuiStyleRefs& to, std::string* error)
{
    if (to.gui == nullptr || to.ext == nullptr || to.plot == nullptr) {
        AppGuiStyleSetError(error, "no style records");
        return false;
    }
    // The size must match exactly; a shorter or longer image is refused before any of its bytes
    // are examined.
    if (data == nullptr || size != kAppStyleFileSize) {
        AppGuiStyleSetError(error, "wrong size");
        return false;
    }
    // Only the first kAppStyleMagicChecked bytes of the magic are compared.
    if (std::memcmp(data, kAppStyleMagic, kAppStyleMagicChecked) != 0) {
        AppGuiStyleSetError(error, "not a style file");
        return false;
    }
    if (GetU64(data + 16) != kAppStyleVersion || GetU32(data + 24) != kAppGuiStyleBlockSize ||
        GetU32(data + 28) != kAppPlotStyleBlockSize) {
        AppGuiStyleSetError(error, "unknown version or block sizes");
        return false;
    }
    // Both blocks are decoded into copies first, so that a bad plot block
    // does not leave a new GUI style behind.
    ImGuiStyle gui = *to.gui;
    AppGuiStyleExt ext = *to.ext;
    ImPlotStyle plot = *to.plot;
    AppGuiStyleBlock guiBlock;
    AppPlotStyleBlock plotBlock;
    std::memcpy(guiBlock, data + kAppStyleHeaderSize, sizeof guiBlock);
    std::memcpy(plotBlock, data + kAppStyleHeaderSize + kAppGuiStyleBlockSize, sizeof plotBlock);
    std::string why;
    // The short-circuit skips the plot block when the GUI block fails, so `why` then holds the GUI
    // block's reason.
    if (!AppGuiStyleDecode(guiBlock, &gui, &ext, &why) || !AppPlotStyleDecode(plotBlock, &plot, &why)) {
        if (error != nullptr)
            *error = "bad value: " + why;
        return false;
    }
    *to.gui = gui;
    *to.ext = ext;
    *to.plot = plot;
    return true;
}

int AppGuiLoadStyle(int index, const std::filesystem::path& folder, const AppGuiStyleRefs& to)
{
    // The error starts as the out-of-range message, so an invalid index falls through to the
    // default style with that reason.
    std::string error = "style index out of range";
    if (ValidIndex(index)) {
        const std::filesystem::path path = SettingsFilePath(folder, AppGuiStyleFileName(index).c_str());
        // Never read more than one byte past the expected size: a huge file
        // is refused without being read whole.
        std::string bytes, refusal;
        if (!ReadRegularFile(path.c_str(), &bytes, &refusal, kAppStyleFileSize + 1)) {
            // EINVAL reports the reader's own refusal text. Any other failure reports that the
            // file could not be opened.
            error = errno == EINVAL ? refusal : "cannot open " + path.string();
        } else {
            std::string why;
            if (AppGuiParseStyleFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), to, &why))
                return index;
            error = path.string() + ": " + why;
        }
    }
    std::fprintf(stderr, "Style %d not loaded (%s): default style\n", index, error.c_str());
    // Defaults are applied only when all three records are present. The default index is returned
    // either way, so the caller's selection follows the fallback.
    if (to.gui != nullptr && to.ext != nullptr && to.plot != nullptr)
        AppGuiSetDefaultStyle(to.gui, to.ext, to.plot);
    return kAppDefaultStyleIndex;
}

bool AppGuiSaveStyle(int index, const std::filesystem::path& folder, const AppGuiStyleRefs& from)
{
    if (!ValidIndex(index) || from.gui == nullptr || from.ext == nullptr || from.plot == nullptr)
        return false;
    AppStyleFileImage image;
    AppGuiBuildStyleFile(*from.gui, *from.ext, *from.plot, image);
    // Returns the writer's result. An invalid index or a null record writes nothing and returns
    // false.
    return SettingsWriteFileReplacing(SettingsFilePath(folder, AppGuiStyleFileName(index).c_str()), image,
                                      sizeof image);
}
