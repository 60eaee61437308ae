// What the login window knows of the main window it opens: a main window that says when it has
// closed. The main window itself (app/ui/frmPrincipal.h) opens every subsystem's windows, so it
// sits above them all and is made through the seam mainWindow (startup/ui/start/frm_login.h).
#pragma once

#include <QMainWindow>

namespace pdv::startup {

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    using QMainWindow::QMainWindow;

  signals:
    // The window closed after the operator confirmed leaving.
    void Fechada();
};

}  // namespace pdv::startup
