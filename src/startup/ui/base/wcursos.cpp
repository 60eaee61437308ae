#include "startup/ui/base/wcursos.h"

#include <QCursor>
#include <QGuiApplication>

#include <array>
#include <utility>

#include "startup/base/screen_cursor.h"

namespace pdv::startup {

namespace {

// Classic cursor codes and the toolkit's shapes; 0 (the default) is "no application cursor".
constexpr std::array<std::pair<int16_t, Qt::CursorShape>, 19> kFormas{{
    {-1, Qt::BlankCursor},     {-2, Qt::ArrowCursor},      {-3, Qt::CrossCursor},
    {-4, Qt::IBeamCursor},     {-6, Qt::SizeBDiagCursor},  {-7, Qt::SizeVerCursor},
    {-8, Qt::SizeFDiagCursor}, {-9, Qt::SizeHorCursor},    {-10, Qt::UpArrowCursor},
    {-11, Qt::WaitCursor},     {-12, Qt::DragMoveCursor},  {-13, Qt::ForbiddenCursor},
    {-14, Qt::SplitHCursor},   {-15, Qt::SplitVCursor},    {-18, Qt::ForbiddenCursor},
    {-19, Qt::BusyCursor},     {-20, Qt::WhatsThisCursor}, {-21, Qt::PointingHandCursor},
    {-22, Qt::SizeAllCursor},
}};

Qt::CursorShape forma(int16_t codigo) {
    for (const auto& [c, f] : kFormas)
        if (c == codigo) return f;
    return Qt::ArrowCursor;
}

// The screen cursor's code (kCursorDefault: none), as one entry of the application's stack of
// override cursors: the entry this cursor pushed, left to the others that push their own (a drag,
// a control's own). Read and changed on the GUI thread only.
int16_t atual = kCursorDefault;

void aplicar(int16_t codigo) {
    if (!qGuiApp) return;
    // An entry taken off by someone else is no longer there to change or take off.
    if (!QGuiApplication::overrideCursor()) atual = kCursorDefault;
    if (codigo == kCursorDefault) {
        if (atual != kCursorDefault) QGuiApplication::restoreOverrideCursor();
        atual = kCursorDefault;
        return;
    }
    const QCursor cursor(forma(codigo));
    if (atual != kCursorDefault)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    atual = codigo;
}

}  // namespace

TWaitCursor::TWaitCursor() : CursorAnterior(CursorAtual()) {}

TWaitCursor::~TWaitCursor() {
    DefinirCursor(CursorAnterior);
}

void TWaitCursor::DefinirCursor(int16_t codigo) {
    if (!qGuiApp || !onGuiThread()) return;
    aplicar(codigo);
}

void TWaitCursor::Ampulheta() {
    DefinirCursor(kCursorHourglass);
}

void TWaitCursor::Normal() {
    DefinirCursor(kCursorDefault);
}

int16_t TWaitCursor::CursorAtual() {
    if (!qGuiApp || !onGuiThread() || !QGuiApplication::overrideCursor()) return kCursorDefault;
    return atual;
}

}  // namespace pdv::startup
