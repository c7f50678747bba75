// File plumbing shared by the three settings files: reading items that are
// taken only when read whole, copying a record prefix without tearing a field
// in two, and replacing a file through a temporary so that a failed write
// never leaves a truncated file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <type_traits>

// Outcome of reading one settings file.
enum class SettingsLoadResult {
    NotFound,   // the file could not be opened: everything keeps its value
    Rejected,   // wrong magic, length or header: the file was ignored
    Truncated,  // the file ended early: only the items read whole were taken
    Loaded,     // read as the file describes it
};

// One field of a packed record: start offset, size of one element (arrays)
// and whole size. A record's field map lists its fields in order.
struct SettingsFieldSpan {
    uint32_t offset;
    uint32_t elemSize;
    uint32_t size;
};

#define SETTINGS_FIELD(Record, member)                                                    \
    SettingsFieldSpan                                                                     \
    {                                                                                     \
        static_cast<uint32_t>(offsetof(Record, member)),                                  \
            static_cast<uint32_t>(sizeof(std::remove_all_extents_t<decltype(Record::member)>)), \
            static_cast<uint32_t>(sizeof(Record::member))                                 \
    }

// The largest prefix length <= n that does not end inside an element of the
// map. Bytes past the end of the map count as whole.
std::size_t SettingsWholeFieldBytes(std::span<const SettingsFieldSpan> map, std::size_t n);

// Copies the first n bytes of src over dest, except the trailing part of an
// element that n cuts through: that element keeps dest's value. Returns the
// number of bytes copied.
std::size_t SettingsCopyWholeFields(void* dest, const void* src, std::size_t n,
                                    std::span<const SettingsFieldSpan> map);

// True when the map's fields follow each other without gap or overlap from
// offset 0 to recordSize and every element size divides its field.
bool SettingsFieldMapTiles(std::span<const SettingsFieldSpan> map, std::size_t recordSize);

// <folder>/<name>; an empty folder means the working directory.
std::filesystem::path SettingsFilePath(const std::filesystem::path& folder, const char* name);

// Read side of a settings file (raw bytes).
class SettingsFileReader {
public:
    explicit SettingsFileReader(const std::filesystem::path& path);
    ~SettingsFileReader();
    SettingsFileReader(const SettingsFileReader&) = delete;
    SettingsFileReader& operator=(const SettingsFileReader&) = delete;

    bool IsOpen() const { return _file != nullptr; }

    // Reads n bytes as one item: true only when all n bytes were read (an
    // empty item is never read). dest is written in full or not at all.
    bool ReadItem(void* dest, std::size_t n);

    // Reads up to n bytes into dest; returns how many were read.
    std::size_t ReadSome(void* dest, std::size_t n);

    // Moves the read position by delta bytes.
    bool Seek(int64_t delta);

private:
    std::FILE* _file = nullptr;
};

// Replaces the file at path with the n bytes at data: they are written to a
// temporary file in the same folder, flushed to disk and renamed over the
// target, so a full disk or a crash leaves either the old or the new file.
// A failure is reported on stderr, the temporary is removed and the old file
// stays; the result says whether the new file is in place. `mode` gives the
// file's permission bits (0600 for a file that holds passwords), before the
// process umask for the default.
bool SettingsWriteFileReplacing(const std::filesystem::path& path, const void* data, std::size_t n,
                                unsigned mode = 0666);

// Bounded text helpers for the fixed char arrays of the records.
bool SettingsTextTerminated(const char* text, std::size_t capacity);
void SettingsSetText(char* dest, std::size_t capacity, const char* text);

// The raw byte of a one-byte flag, read without loading it as a bool (a
// stored byte may be any value until it has been validated).
uint8_t SettingsRawByte(const void* flag);
void SettingsSetRawByte(void* flag, uint8_t value);
