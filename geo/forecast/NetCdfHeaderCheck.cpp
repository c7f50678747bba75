/*
 * Decides, before the netCDF library may open a file, whether its header is sound enough to hand
 * over. CheckNetCdfHeader reads at most the first 4 MB of a regular file and passes them, with the
 * file's full length, to CheckNetCdfHeaderBytes, which picks the classic or the HDF5 check by the
 * leading signature. The classic check walks the whole header with ClassicReader, whose every read
 * is bounded by the bytes left, then requires each variable's data to lie between the header's end
 * and the file's end. The HDF5 check looks only at the superblock's size fields and addresses,
 * against the file length.
 */
#include "geo/forecast/NetCdfHeaderCheck.h"

#include "platform/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A classic header larger than this is refused as too large (real ones
// take a few KB).
constexpr size_t kMaxHeaderBytes = size_t{4} << 20;
constexpr uint64_t kMaxName = 256;       // NC_MAX_NAME
constexpr uint64_t kMaxVarDims = 1024;   // NC_MAX_VAR_DIMS

// List tags of the classic header; a tag of 0 with a count of 0 marks an absent list.
constexpr uint32_t kTagDimension = 0x0A;
constexpr uint32_t kTagVariable = 0x0B;
constexpr uint32_t kTagAttribute = 0x0C;

NetCdfHeaderVerdict Refuse(const char* why)
{
    NetCdfHeaderVerdict v;
    v.reason = why;
    return v;
}

// Bytes of one value of a classic nc_type; 0 for a type the version lacks.
uint64_t TypeSize(uint32_t type, int version)
{
    static const uint64_t sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    // Version 5 accepts type codes up to 11, versions 1 and 2 up to 6; code 0 and any code past
    // the limit give 0, which every caller treats as a refusal.
    const uint32_t last = version == 5 ? 11 : 6;
    return type >= 1 && type <= last ? sizes[type] : 0;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
uint64_t Padded4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Big-endian fields of a classic header, every read checked against the
// bytes left.
class ClassicReader {
public:
    // Count fields are 8 bytes only in version 5; offset fields are 4 bytes only in version 1.
    ClassicReader(const uint8_t* data, size_t size, int version)
        : _p(data), _begin(data), _end(data + size), _countBytes(version == 5 ? 8 : 4),
          _offsetBytes(version == 1 ? 4 : 8)
    {
    }

    // Reads `bytes` bytes most significant first: 00 00 01 02 with bytes = 4 gives 258. On too few
    // bytes the cursor does not move.
    bool Fixed(int bytes, uint64_t& out)
    {
        if (!Have(static_cast<uint64_t>(bytes)))
            return false;
        out = 0;
        for (int i = 0; i < bytes; ++i)
            out = (out << 8) | *_p++;
        return true;
    }
    bool Tag(uint32_t& out)
    {
        uint64_t v = 0;
        if (!Fixed(4, v))
            return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    // NON_NEG: 4 bytes (versions 1, 2) or 8 (version 5), sign bit clear.
    bool Count(uint64_t& out)
    {
        // A count with its top bit set is refused, so every count fits a signed value of its
        // width.
        return Fixed(_countBytes, out) && out <= (_countBytes == 4 ? uint64_t{INT32_MAX} : uint64_t{INT64_MAX});
    }
    bool Offset(uint64_t& out) { return Fixed(_offsetBytes, out) && out <= uint64_t{INT64_MAX}; }
    bool Skip(uint64_t n)
    {
        if (!Have(n))
            return false;
        _p += n;
        return true;
    }
    bool Name()
    {
        uint64_t len = 0;
        // The name's length must be 1 to kMaxName, and the padded bytes are skipped: a length of 5
        // consumes 8 bytes after the count.
        return Count(len) && len >= 1 && len <= kMaxName && Skip(Padded4(len));
    }
    // A list header: tag and element count; ABSENT is two zeros. Each
    // element takes at least minBytes, so the count cannot exceed what is
    // left.
    bool List(uint32_t tag, uint64_t minBytes, uint64_t& n)
    {
        uint32_t t = 0;
        if (!Tag(t) || !Count(n))
            return false;
        if (t == 0)
            return n == 0;
        // Bounding the count by the bytes left stops a huge count before any loop: with 100 bytes
        // left and minBytes 12, at most 8 elements pass.
        return t == tag && Have(n, minBytes);
    }
    // Attribute list: names, types and values all within the header.
    bool Attributes(int version)
    {
        uint64_t n = 0;
        // The smallest attribute is a one-character name (count plus 4 padded bytes), a 4-byte
        // type and a count.
        if (!List(kTagAttribute, MinName() + 4 + _countBytes, n))
            return false;
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t type = 0;
            uint64_t count = 0;
            if (!Name() || !Tag(type) || !Count(count))
                return false;
            const uint64_t size = TypeSize(type, version);
            // Have bounds count * size by the bytes left before the product is formed, so neither
            // it nor Padded4 can overflow.
            if (size == 0 || !Have(count, size) || !Skip(Padded4(count * size)))
                return false;
        }
        return true;
    }

    uint64_t Left() const { return static_cast<uint64_t>(_end - _p); }
    uint64_t Consumed() const { return static_cast<uint64_t>(_p - _begin); }
    uint64_t MinName() const { return static_cast<uint64_t>(_countBytes) + 4; }
    int CountBytes() const { return _countBytes; }
    // A read needed more bytes than were given: the header goes on past
    // them (or the file ends inside it).
    bool RanOut() const { return _ranOut; }

private:
    // Room for count items of itemBytes each in what is left.
    bool Have(uint64_t count, uint64_t itemBytes = 1)
    {
        // Dividing instead of multiplying keeps count * itemBytes from overflowing; every caller
        // passes a nonzero itemBytes.
        const bool fits = count <= Left() / itemBytes;
        // Once any read lacks bytes, the flag stays set for CheckClassic to see.
        _ranOut = _ranOut || !fits;
        return fits;
    }

    const uint8_t* _p;
    const uint8_t* _begin;
    const uint8_t* _end;
    int _countBytes;
    int _offsetBytes;
    bool _ranOut = false;
};

// Refuses products above INT64_MAX; a zero factor gives 0.
bool MulFits(uint64_t a, uint64_t b, uint64_t& out)
{
    if (a != 0 && b > uint64_t{INT64_MAX} / a)
        return false;
    out = a * b;
    return true;
}

NetCdfHeaderVerdict WalkClassic(ClassicReader& r, int version, uint64_t fileLength)
{
    uint64_t numrecs = 0;
    // Steps over the signature and version byte already checked by the caller.
    r.Skip(4);
    if (!r.Fixed(r.CountBytes(), numrecs))
        return Refuse("header cut short");
    // A file still being streamed (all bits set) has no records counted.
    if (numrecs == (r.CountBytes() == 4 ? uint64_t{0xFFFFFFFF} : std::numeric_limits<uint64_t>::max()))
        numrecs = 0;
    if (numrecs > uint64_t{INT64_MAX})
        return Refuse("record count out of range");

    uint64_t ndims = 0;
    // Each dimension takes at least a name and a length count.
    if (!r.List(kTagDimension, r.MinName() + r.CountBytes(), ndims))
        return Refuse("malformed dimension list");
    std::vector<uint64_t> dims;
    int64_t recordDim = -1;
    for (uint64_t i = 0; i < ndims; ++i) {
        uint64_t len = 0;
        if (!r.Name() || !r.Count(len))
            return Refuse("malformed dimension");
        // A length of 0 marks the unlimited dimension; recordDim keeps its index, and a second one
        // is refused.
        if (len == 0) {
            if (recordDim >= 0)
                return Refuse("two unlimited dimensions");
            recordDim = static_cast<int64_t>(i);
        }
        dims.push_back(len);
    }
    if (!r.Attributes(version))
        return Refuse("malformed global attributes");

    uint64_t nvars = 0;
    if (!r.List(kTagVariable, r.MinName() + r.CountBytes() + 8 + 4 + 4 + 4, nvars))
        return Refuse("malformed variable list");
    struct Placed {
        uint64_t begin, size;
        bool record;
    };
    std::vector<Placed> vars;
    uint64_t recordSize = 0;
    for (uint64_t i = 0; i < nvars; ++i) {
        uint64_t nd = 0;
        if (!r.Name() || !r.Count(nd) || nd > kMaxVarDims)
            return Refuse("malformed variable");
        uint64_t values = 1;
        bool record = false;
        for (uint64_t k = 0; k < nd; ++k) {
            uint64_t id = 0;
            if (!r.Count(id) || id >= dims.size())
                return Refuse("variable with an unknown dimension");
            // The unlimited dimension adds no factor: values counts one record's worth.
            if (static_cast<int64_t>(id) == recordDim) {
                if (k != 0)
                    return Refuse("unlimited dimension not first");
                record = true;
                continue;
            }
            // Values is the product of the fixed lengths: dimensions of 91 and 90 give 8190
            // values, 32760 bytes as 4-byte floats.
            if (!MulFits(values, dims[id], values))
                return Refuse("variable size out of range");
        }
        uint32_t type = 0;
        uint64_t vsize = 0, begin = 0;
        if (!r.Attributes(version) || !r.Tag(type) || !r.Fixed(r.CountBytes(), vsize) || !r.Offset(begin))
            return Refuse("malformed variable");
        uint64_t bytes = 0;
        if (TypeSize(type, version) == 0)
            return Refuse("unknown variable type");
        if (!MulFits(values, TypeSize(type, version), bytes))
            return Refuse("variable size out of range");
        // Refuses a record size that would wrap around when this variable's bytes are added.
        if (record && recordSize + bytes < recordSize)
            return Refuse("record size out of range");
        if (record)
            recordSize += bytes;
        vars.push_back({begin, bytes, record});
    }
    // Every variable's data lies after the header and within the file.
    const uint64_t headerEnd = r.Consumed();
    // Data must begin at or after the header's end and no later than the file's end.
    for (const Placed& v : vars) {
        if (v.begin < headerEnd || v.begin > fileLength)
            return Refuse("variable data outside the file");
        uint64_t span = v.size;
        if (v.record) {
            // With no records counted, a record variable occupies no bytes.
            if (numrecs == 0)
                continue;
            uint64_t before = 0;
            // The last record starts (numrecs - 1) * recordSize after begin: 3 records of 100
            // bytes and a 40-byte variable span 240 bytes.
            if (!MulFits(numrecs - 1, recordSize, before) || before + v.size < before)
                return Refuse("record data out of range");
            span = before + v.size;
        }
        // Written as a subtraction, which cannot wrap because begin <= fileLength was checked
        // above.
        if (span > fileLength - v.begin)
            return Refuse("variable data beyond the end of the file");
    }
    NetCdfHeaderVerdict ok;
    ok.kind = NetCdfKind::Classic;
    return ok;
}

NetCdfHeaderVerdict CheckClassic(const uint8_t* data, size_t size, uint64_t fileLength)
{
    // The caller has ensured at least 4 bytes, so the version byte is present.
    const int version = data[3];
    if (version != 1 && version != 2 && version != 5)
        return Refuse("unknown classic format version");
    ClassicReader r(data, size, version);
    const NetCdfHeaderVerdict v = WalkClassic(r, version, fileLength);
    // Given only the file's first bytes, a header that needs more than them
    // is too large to be checked, whatever it holds further on.
    if (v.kind == NetCdfKind::Refused && r.RanOut() && size < fileLength) {
        // Only a file longer than the bytes read gets this reason; 4194304 bytes print as "4 MB",
        // 1000 as "1000 bytes".
        const std::string bound =
            size % (size_t{1} << 20) == 0 ? std::to_string(size >> 20) + " MB" : std::to_string(size) + " bytes";
        NetCdfHeaderVerdict tooLarge;
        tooLarge.reason = "header too large (over " + bound + ")";
        return tooLarge;
    }
    return v;
}

// Least significant byte first: 01 02 with bytes = 2 gives 513.
uint64_t LittleEndian(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

NetCdfHeaderVerdict CheckHdf5(const uint8_t* data, size_t size, uint64_t fileLength)
{
    if (size < 16)
        return Refuse("HDF5 superblock cut short");
    const int version = data[8];
    int offsets = 0, addresses = 0;
    // The superblock version decides where the size fields and the addresses sit; versions past 3
    // are refused.
    if (version == 0 || version == 1) {
        offsets = data[13];
        addresses = version == 0 ? 24 : 28;
    } else if (version == 2 || version == 3) {
        offsets = data[9];
        addresses = 12;
    } else {
        return Refuse("unknown HDF5 superblock version");
    }
    const int lengths = version <= 1 ? data[14] : data[10];
    // Offsets and lengths must each be 2, 4 or 8 bytes wide.
    const bool sizesOk = (offsets == 2 || offsets == 4 || offsets == 8) && (lengths == 2 || lengths == 4 || lengths == 8);
    if (!sizesOk)
        return Refuse("HDF5 offset or length size out of range");
    // Base address, one address, end-of-file address, one more address.
    if (size < static_cast<size_t>(addresses + 4 * offsets))
        return Refuse("HDF5 superblock cut short");
    const uint64_t base = LittleEndian(data + addresses, offsets);
    const uint64_t eof = LittleEndian(data + addresses + 2 * offsets, offsets);
    // A nonzero base address is refused.
    if (base != 0)
        return Refuse("HDF5 file with a user block");
    // The stated end of file must lie within the real file and past the addresses just read.
    if (eof > fileLength || eof < static_cast<uint64_t>(addresses + 4 * offsets))
        return Refuse("HDF5 end of file outside the file");
    // Only versions 2 and 3 have their root address checked, against the stated end of file.
    if (version >= 2) {
        const uint64_t root = LittleEndian(data + addresses + 3 * offsets, offsets);
        if (root >= eof)
            return Refuse("HDF5 root group outside the file");
    }
    NetCdfHeaderVerdict ok;
    ok.kind = NetCdfKind::Hdf5;
    return ok;
}

} // namespace

NetCdfHeaderVerdict CheckNetCdfHeaderBytes(const uint8_t* data, size_t size, uint64_t fileLength)
{
    // The size test guarantees the version byte read by CheckClassic.
    if (size >= 4 && std::memcmp(data, "CDF", 3) == 0)
        return CheckClassic(data, size, fileLength);
    // Only a file starting with this eight-byte signature is checked as HDF5.
    if (size >= 8 && std::memcmp(data, "\x89HDF\r\n\x1a\n", 8) == 0)
        return CheckHdf5(data, size, fileLength);
    return Refuse("not a netCDF file");
}

NetCdfHeaderVerdict CheckNetCdfHeader(const char* path)
{
    // A pipe or device at the file's name would hold the reading thread in
    // open() for ever: only a regular file is read.
    std::string error;
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0) {
        NetCdfHeaderVerdict refused;
        // On EINVAL the helper's own message is kept; any other failure gives a plain reason.
        refused.reason = errno == EINVAL ? error : "cannot be opened";
        return refused;
    }
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    const uint64_t length = sized ? static_cast<uint64_t>(st.st_size) : 0;
    // A failed fstat and an empty file are both refused before any read.
    if (!sized || length == 0) {
        ::close(fd);
        return Refuse(sized ? "empty" : "cannot be read");
    }
    // A 10 MB file is read up to 4 MB; a 3 KB file is read whole.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(length, kMaxHeaderBytes));
    std::vector<uint8_t> head(take);
    size_t got = 0;
    while (got < take) {
        // Reads at explicit offsets; an interrupted read is retried, while end of file or an error
        // stops the loop.
        const ssize_t n = ::pread(fd, head.data() + got, take - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Fewer bytes than the file's size promised means it shrank or failed to read.
    if (got < take)
        return Refuse("cannot be read");
    // The full length is passed, so the data-placement checks compare against the real file, not
    // against the bytes read.
    return CheckNetCdfHeaderBytes(head.data(), head.size(), length);
}
