#pragma once
// The console that the query tab's distribution predictions go to.

#include <functional>
#include <map>
#include <set>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "vorla/ui/console/console_main_window.h"
#include "vorla/ui/widgets/calvero.h"
#include "vorla/ui/widgets/cosmane.h"

namespace vorla::ui {

/// Holds the role of the prediction console: the console into which the query tab's
/// predictions are pushed and their plotting scripts executed, and whose `executed` redraws
/// the figure window (Calvero::draw). Exactly one console has the role at a time, and only its
/// executions redraw.
///
/// The role starts with the first console. A console loses it by leaving the main window (its
/// tab closed, exit() run in it); get() then hands the role on to the first console of the
/// window on the in-process kernel, in tab order, or, with none left, to a new console made by
/// `open` (the application's factory, which greets it before the redraw is connected). Consoles
/// of a kernel in another process are passed over: records cannot be pushed into them.
///
/// runScript runs a plotting script there and follows its request to its end, which
/// scriptEnded reports: the figure window is redrawn when the script is handed over, which for
/// a script queued behind other requests is long before it has run. GUI thread only.
class PredictionConsole : public QObject {
    Q_OBJECT

public:
    /// Makes a new console in the window and returns it.
    using Opener = std::function<widgets::Cosmane&()>;

    /// The role starts with `first`, whose executed is connected to `figures`' draw here.
    /// `window` lists the open consoles; it and `figures` must outlive this object (make it a
    /// child of the window).
    PredictionConsole(console::ConsoleMainWindow& window, widgets::Cosmane& first, widgets::Calvero& figures,
                      Opener open, QObject* parent = nullptr);

    /// The console with the role, handed on first when it has left the window. A failure of
    /// `open` passes out, and the next call tries again.
    widgets::Cosmane& get();

    /// Executes `code` in get() and emits scriptEnded once that request has ended: it returned
    /// with any status, waited and could not be handed to the kernel, or its console was
    /// deleted before it ran; before returning when it ended inside the call. Requests of
    /// others, in that console or elsewhere, end nothing. A failure of get() or of the console's
    /// execute emits scriptEnded and passes out.
    void runScript(const QString& code);

Q_SIGNALS:
    /// A script of runScript has ended (once per script).
    void scriptEnded();

private:
    bool isOpen(widgets::Cosmane* console) const;
    void take(widgets::Cosmane& console);
    void follow(widgets::Cosmane& console, console::FrontendClient::RequestId request);
    void endScript(const QObject* console, console::FrontendClient::RequestId request);
    void endScripts(const QObject* console);

    console::ConsoleMainWindow& window_;
    widgets::Calvero& figures_;
    Opener open_;
    QPointer<widgets::Cosmane> console_;
    QMetaObject::Connection redraw_;
    // The scripts' requests that have not ended, by console. A console is a key from its first
    // script until it is destroyed, and never dereferenced through it.
    std::map<const QObject*, std::set<console::FrontendClient::RequestId>> scripts_;
};

}  // namespace vorla::ui
