// libcups, opened on first use (platform/loader): every CUPS function the program calls, for the
// receipt printer's raw queues here and for the page reports' print jobs (platform/report).
#pragma once

#include "platform/loader/loader.h"

#include <cups/cups.h>

namespace pdv::platform::escpos {

struct CupsApi {
    decltype(&::cupsServer) server;
    decltype(&::ippPort) ippPort;
    decltype(&::cupsEncryption) encryption;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::httpClose) httpClose;
    decltype(&::cupsCreateJob) createJob;
    decltype(&::cupsStartDocument) startDocument;
    decltype(&::cupsWriteRequestData) writeRequestData;
    decltype(&::cupsFinishDocument) finishDocument;
    decltype(&::cupsCancelJob2) cancelJob2;
    decltype(&::cupsLastErrorString) lastErrorString;
    decltype(&::cupsGetDests2) getDests2;
    decltype(&::cupsGetNamedDest) getNamedDest;
    decltype(&::cupsFreeDests) freeDests;
};

// The process's libcups (libcups.so.2); tests point it at another soname.
loader::LazyLibrary<CupsApi>& cupsLibrary();

// cupsLibrary().get(): throws loader::LibraryUnavailable.
inline const CupsApi& cups() {
    return cupsLibrary().get();
}

}  // namespace pdv::platform::escpos
