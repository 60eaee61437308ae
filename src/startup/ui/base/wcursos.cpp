#include "startup/ui/base/wcursos.h"

#include <QCursor>
#include <QGuiApplication>

#include <array>
#include <functional>
#include <utility>
#include <vector>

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
// a control's own), before it or after it. Read and changed on the GUI thread only.
int16_t atual = kCursorDefault;

// Runs mudar with our entry on top of the stack: the entries other parts pushed after ours are
// lifted off first and put back after, in their order, so each stays where it was. Qt lets us read
// and take off the top entry only, and tells entries apart by their look alone: ours is the first
// one from the top that looks like it (another part's just like it, above it, stands in for it: the
// stack looks the same either way). False, the stack as it was and mudar not run, when ours is no
// longer there: someone else took it off.
bool comONossoNoTopo(const QCursor& nosso, const std::function<void()>& mudar) {
    std::vector<QCursor> acima;
    while (QGuiApplication::overrideCursor() && *QGuiApplication::overrideCursor() != nosso) {
        acima.push_back(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
    }
    const bool achado = QGuiApplication::overrideCursor() != nullptr;
    if (achado) mudar();
    for (auto c = acima.rbegin(); c != acima.rend(); ++c)
        QGuiApplication::setOverrideCursor(*c);
    return achado;
}

void aplicar(int16_t codigo) {
    if (!qGuiApp) return;
    if (atual != kCursorDefault) {
        const QCursor cursor(forma(codigo));
        const bool noLugar = comONossoNoTopo(QCursor(forma(atual)), [&] {
            if (codigo == kCursorDefault)
                QGuiApplication::restoreOverrideCursor();
            else
                QGuiApplication::changeOverrideCursor(cursor);
        });
        if (noLugar) {
            atual = codigo;
            return;
        }
        // Someone else took ours off: a new one goes on top.
        atual = kCursorDefault;
    }
    if (codigo == kCursorDefault) return;
    QGuiApplication::setOverrideCursor(QCursor(forma(codigo)));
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
