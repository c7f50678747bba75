// Checks the header of a downloaded netCDF file before the netCDF library
// sees it: the library crashes or hangs on some malformed headers, so only
// files whose header holds together are handed to it.
//
// Accepted are the two encodings a forecast file comes in:
// - the classic format (versions 1, 2 and 5 of "NetCDF Classic Format
//   Specification"): the whole header is walked; every count, name, type,
//   attribute value and dimension id is checked against the bytes that
//   follow it, at most one dimension is unlimited and only as a variable's
//   first, and every variable's data (its offset plus its size computed
//   from its dimensions and type, records counted) lies within the file;
// - netCDF-4 (an HDF5 file): the HDF5 signature at offset 0, a superblock
//   of version 0 to 3 with offset and length sizes of 2, 4 or 8 bytes and an
//   end-of-file address within the file. The structures beyond cannot be
//   checked here; such files are read in a separate process (see
//   CGeoForecastField::ReadNetCDF).
// Anything else is refused.
#pragma once

#include <cstdint>
#include <string>

enum class NetCdfKind { Refused, Classic, Hdf5 };

struct NetCdfHeaderVerdict {
    NetCdfKind kind = NetCdfKind::Refused;
    std::string reason;   // why it was refused
};

// Reads at most the file's first 4 MB: a classic header longer than that is
// refused as too large ("header too large (over 4 MB)").
// Only a regular file is read, and opening it never waits: a pipe, folder or
// device at the name is refused at once as "<path>: not a regular file".
NetCdfHeaderVerdict CheckNetCdfHeader(const char* path);

// The same on a file's first bytes and its full length. A header that goes
// on past the bytes given, in a file longer than them, is refused as too
// large; where the file itself ends inside it, as malformed.
NetCdfHeaderVerdict CheckNetCdfHeaderBytes(const uint8_t* data, size_t size, uint64_t fileLength);
