// The data and picture download threads in the main window's list of synchronisation threads.
#pragma once

namespace pdv::app {

// Registers the picture thread (started after the upload thread) and the data thread (started
// last, stopped first) with their status displays. Called once at program start.
void registerDownloadThreads();

}  // namespace pdv::app
