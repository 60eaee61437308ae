// The window chores of the shared routines: the application's main form, modal windows and
// centring a control.
#pragma once

#include <QDialog>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <span>
#include <string>

#include "platform/table/campos_lista.h"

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

// Gives a list grid's money columns the totals mask (mascaraDinheiro when given, else the session's
// MascaraTotalizador with the currency symbol) and its date columns the session's FormatoDataHora.
void aplicarFormatos(QTableView* grade, platform::table::Table& lista,
                     std::span<const platform::table::CampoLista> campos,
                     const std::string& mascaraDinheiro = {});

// Window modes of conf.ini [Form] janela: 0 normal, 1 maximised, 2 without border in full
// screen; any other value leaves the window as designed.
void applyWindowMode(QWidget* janela, int modo);

}  // namespace pdv::startup
