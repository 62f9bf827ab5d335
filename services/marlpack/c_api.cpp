// The C interface of the package service: where C++ ends. No exception leaves these functions.
#include <string_view>
#include <utility>

#include "package.h"
#include "xpscommon/no_throw.h"
#include "xpsfilter/marlpack.h"

namespace {

// Being noexcept, this ends the process if an exception still gets past the inner wrapper, rather
// than letting it unwind into a C caller.
template <typename Function>
std::uint16_t NoThrowStatus(Function&& function) noexcept {
    return xpscommon::NoThrowStatus<PKG_STATUS_OUT_OF_MEMORY, PKG_STATUS_BAD_ARGUMENT>(
        std::forward<Function>(function));
}

// The length counts 16-bit units without the closing zero, so u"/a" gives 2 and an empty text 0.
// The view borrows the caller's memory and is good only while that text lives.
std::u16string_view ZeroTerminated(const char16_t* text) {
    std::size_t length = 0;
    while (text[length] != u'\0') {
        ++length;
    }
    return {text, length};
}

}  // namespace

extern "C" uint16_t PKGInit(void* io, PKGPackage** package) {
    if (io == nullptr || package == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    *package = nullptr;
    // The result was set to null beforehand, so a throw from here leaves the caller with null, and
    // `opened` frees whatever was made so far.
    return NoThrowStatus([&] {
        std::unique_ptr<PKGPackage> opened;
        const std::uint16_t status = marlpack::OpenPackage(io, &opened);
        *package = opened.release();
        return status;
    });
}

// The part holds its own share of the archive, so it stays readable after PKGDeinit.
extern "C" uint16_t PKGOpenFileByType(PKGFile** part, uint32_t /*zero*/, const char* type,
                                      PKGPackage* package) {
    if (part == nullptr || type == nullptr || package == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    *part = nullptr;
    return NoThrowStatus([&] {
        std::unique_ptr<PKGFile> opened;
        const std::uint16_t status = marlpack::OpenPartByType(*package, type, &opened);
        *part = opened.release();
        return status;
    });
}

// `source` is the part that makes the reference, and its name is the base for a relative `name`.
extern "C" uint16_t PKGOpenFileByTarget(PKGFile** part, const char16_t* name, PKGFile* source) {
    if (part == nullptr || name == nullptr || source == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    *part = nullptr;
    return NoThrowStatus([&] {
        std::unique_ptr<PKGFile> opened;
        const std::uint16_t status =
            marlpack::OpenPartByName(*source, ZeroTerminated(name), &opened);
        *part = opened.release();
        return status;
    });
}

// The handle is borrowed from the part, so it must not be used once PKGCloseFile has run.
extern "C" void* PKGGetHIOFILE(PKGFile* part) { return part == nullptr ? nullptr : part->io; }

// Null is accepted, as deleting null does nothing.
extern "C" uint16_t PKGCloseFile(PKGFile* part) {
    delete part;
    return PKG_STATUS_OK;
}

extern "C" uint16_t PKGChargeBudget(PKGFile* part, uint64_t bytes) {
    if (part == nullptr || part->content.archive == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    // The count lives in the archive, so a charge made through one part leaves less for every
    // other part of the package.
    return part->content.archive->Charge(bytes);
}

// This drops only the package's share of the archive, which closes when the last open part lets go
// of its own.
extern "C" uint16_t PKGDeinit(PKGPackage* package) {
    delete package;
    return PKG_STATUS_OK;
}

extern "C" uint16_t MSOXPutDocPropsImp(PKGPackage* package, uint32_t /*zero*/, void* /*instance*/,
                                       const XpsRoutine* routines, uint64_t user1, uint64_t user2) {
    if (package == nullptr || routines == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    return NoThrowStatus(
        [&] { return marlpack::SendDocumentProperties(*package, routines, user1, user2); });
}

// The texts are literals, never null and not to be freed. A new status needs its own case here, or
// it reads as unknown.
extern "C" const char* PKGDescribeStatus(uint16_t status) {
    switch (status) {
        case PKG_STATUS_OK:
            return "success";
        case PKG_STATUS_BAD_ARGUMENT:
            return "bad argument";
        case PKG_STATUS_READ_FAILED:
            return "the file could not be read";
        case PKG_STATUS_NOT_A_PACKAGE:
            return "not a ZIP archive";
        case PKG_STATUS_NOT_FOUND:
            return "part not found";
        case PKG_STATUS_DAMAGED_PART:
            return "damaged part";
        case PKG_STATUS_PART_TOO_LARGE:
            return "part larger than its declared size or the size bound";
        case PKG_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case PKG_STATUS_BUDGET_SPENT:
            return "the package's parts were read so often that its inflation budget is spent";
        default:
            return "unknown status";
    }
}
