// The window chores of the shared routines: the application's main form, modal windows and
// centring a control.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

namespace pdv::startup {

// Makes the form the application's main form, unless conf.ini [Form] frmprincipal is "false".
void DefinirFormPrincipal(QWidget* form);
// The main form set last (nullptr before any).
QWidget* FormPrincipal();

// Shows a window modally: sizeable, without minimise and maximise buttons, centred on the main
// form; the window is released afterwards.
void AbrirFormModal(const std::function<QDialog*()>& criar);
template <typename Janela>
void AbrirFormModal() {
    AbrirFormModal([] { return new Janela(); });
}

// Centres the control horizontally in the container, 10 pixels from its top.
void CentralizarControle(QWidget* container, QWidget* controle);

// Window modes of conf.ini [Form] janela: 0 normal, 1 maximised, 2 without border in full
// screen; any other value leaves the window as designed.
void applyWindowMode(QWidget* janela, int modo);

}  // namespace pdv::startup
