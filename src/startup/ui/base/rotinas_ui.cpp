/*
 * Keeps the application's main form and does window chores around it: opening modal dialogs
 * centred on it, centring a control, formatting list grids from the session, and window modes.
 */
#include "startup/ui/base/rotinas_ui.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>

#include "platform/ui/grade_lista.h"
#include "platform/ui/qt_dialogs.h"
#include "startup/base/rotinas.h"
#include "startup/session/tobrik_pdv_sessao.h"

namespace pdv::startup {

namespace {
// A QPointer becomes null once the form is destroyed, so FormPrincipal never returns a deleted
// widget.
QPointer<QWidget> formPrincipal;
}

void DefinirFormPrincipal(QWidget* form) {
    // With the setting "false" the earlier main form, if any, stays set.
    if (LerConf(setting("Form", "frmprincipal")) == "false") return;
    formPrincipal = form;
}

QWidget* FormPrincipal() {
    return formPrincipal.data();
}

void AbrirFormModal(const std::function<QDialog*()>& criar) {
    // The unique_ptr deletes the dialog after exec returns or on an exception; a null dialog from
    // criar does nothing.
    std::unique_ptr<QDialog> janela(criar());
    if (!janela) return;
    Qt::WindowFlags flags = janela->windowFlags();
    flags |= Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    flags &=
        ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    janela->setWindowFlags(flags);
    janela->setSizeGripEnabled(true);
    janela->setWindowState(Qt::WindowNoState);
    if (QWidget* principal = FormPrincipal()) {
        QRect area = principal->frameGeometry();
        // A dialog never resized gets its size hint first, so the centring uses its final width
        // and height.
        if (!janela->testAttribute(Qt::WA_Resized)) janela->adjustSize();
        janela->move(area.center() - QPoint(janela->width() / 2, janela->height() / 2));
    }
    janela->exec();
}

void CentralizarControle(QWidget* container, QWidget* controle) {
    // A 400-pixel container and a 100-pixel control put the control at x 150.
    controle->move(container->width() / 2 - controle->width() / 2, 10);
    container->update();
    controle->update();
}

void aplicarFormatos(QTableView* grade, platform::table::Table& lista,
                     std::span<const platform::table::CampoLista> campos,
                     const std::string& mascaraDinheiro) {
    TSessao& s = Sessao();
    // An empty mask falls back to the session's totals mask with the currency symbol.
    platform::ui::aplicarFormatos(grade, lista, campos,
                                  mascaraDinheiro.empty() ? s.MascaraTotalizador(true) : mascaraDinheiro,
                                  s.FormatoDataHora());
}

void applyWindowMode(QWidget* janela, int modo) {
    switch (modo) {
        case 0:
            janela->setWindowState(Qt::WindowNoState);
            break;
        case 1:
            janela->setWindowState(Qt::WindowMaximized);
            break;
        case 2:
            // Modes 0 and 1 do not clear this flag, so a window set to mode 2 earlier stays
            // frameless.
            janela->setWindowFlag(Qt::FramelessWindowHint, true);
            janela->setWindowState(Qt::WindowFullScreen);
            break;
        default:
            break;
    }
}

}  // namespace pdv::startup
