/*
 * Fills the CupsApi table by binding each member to the libcups export of the matching C name. It
 * also keeps a single library object for the whole process.
 */
#include "platform/escpos/cups_library.h"

namespace pdv::platform::escpos {

namespace {

// The resolver handed to LazyLibrary: each line gives the lookup the member to fill and the
// export's name.
void resolve(CupsApi& api, const loader::Symbols& symbol) {
    symbol(api.server, "cupsServer");
    symbol(api.ippPort, "ippPort");
    symbol(api.encryption, "cupsEncryption");
    symbol(api.httpConnect2, "httpConnect2");
    symbol(api.httpSetTimeout, "httpSetTimeout");
    symbol(api.httpClose, "httpClose");
    symbol(api.createJob, "cupsCreateJob");
    symbol(api.startDocument, "cupsStartDocument");
    symbol(api.writeRequestData, "cupsWriteRequestData");
    symbol(api.finishDocument, "cupsFinishDocument");
    symbol(api.cancelJob2, "cupsCancelJob2");
    symbol(api.lastErrorString, "cupsLastErrorString");
    symbol(api.getDests2, "cupsGetDests2");
    symbol(api.getNamedDest, "cupsGetNamedDest");
    symbol(api.freeDests, "cupsFreeDests");
}

}  // namespace

loader::LazyLibrary<CupsApi>& cupsLibrary() {
    // A function-local static is built once, on the first call, and C++ guarantees that this first
    // construction is thread-safe.
    static loader::LazyLibrary<CupsApi> library("libcups.so.2", resolve);
    return library;
}

}  // namespace pdv::platform::escpos
