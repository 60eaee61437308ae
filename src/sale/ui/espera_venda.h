// The wait of the sale window's calls to the back office: the call runs in a worker behind the
// wait window (TfrmWait::runWhileWaiting) while the sale window keeps painting, and the sale
// window takes no key or click meanwhile, so no action starts the same call again.
#pragma once

#include <QWidget>

#include "startup/backoffice/backoffice.h"

namespace pdv::sale {

startup::WaitFor EsperaDaJanela(QWidget* janela);

}  // namespace pdv::sale
