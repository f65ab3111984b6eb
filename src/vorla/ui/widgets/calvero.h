#pragma once
// The query tab's figure window.

#include <QMainWindow>

#include "vorla/ui/widgets/pennar.h"

class QCloseEvent;

namespace vorla::ui::widgets {

/// A window for displaying tabbed figures or data tables: a QMainWindow whose central
/// widget is a Pennar with closable tabs at the bottom. The figure manager of plenwin adds
/// every figure shown through pennar()->addFigureTab and then calls show(); the console's
/// `executed` signal drives draw().
///
/// It never closes itself: a close request asks "Close all windows?" and, on Yes, closes
/// every recorded figure and empties the window, which stays open either way. Closing the
/// last tab leaves it open and empty. Pages taken out of the container (by closeTab or by
/// emptying) are deleted once control returns to the event loop: nothing can show them
/// again.
///
/// The first window constructed while Python runs makes "MicroSoft YaHei" matplotlib's
/// default font family for the whole process, with "WenQuanYi Micro Hei" behind it for
/// systems without it, so Chinese labels render in either (see setDefaultFontFamilies).
class Calvero : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(vorla::ui::widgets::Pennar* pennar READ pennar CONSTANT)

public:
    /// Title tr("Vorla"), one blank and the version text; the icon icons/logo.ico of this
    /// widget package; 640 x 480. Does not fail.
    explicit Calvero(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    /// The tab container, the central widget, made by the constructor and never replaced.
    Pennar* pennar() const noexcept { return pennar_; }

    /// The families given to matplotlib as its default (see the class comment).
    static const QStringList& defaultFontFamilies();

public Q_SLOTS:
    /// Closes the tab at `index`: when its title is a recorded figure label, takes the canvas
    /// out of Pennar::canvases() and closes its figure; takes the title out of
    /// Pennar::tabs(); removes the tab. Throws KeyError carrying the title when the title is
    /// not recorded (for example an index out of range, whose title is empty); the figure
    /// of that title is closed by then and the tab stays. The tabs' close buttons call it
    /// and report such a failure as a warning.
    void closeTab(int index);

    /// Redraws every canvas of Pennar::canvases() in the table's order, whichever tab is
    /// current. A canvas that fails is reported as a warning and the others are drawn. Emits
    /// drawn() at the end.
    void draw();

Q_SIGNALS:
    /// draw() has redrawn the canvases: the figures that a script made before are on screen.
    void drawn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void closeAll();

    Pennar* pennar_;
};

}  // namespace vorla::ui::widgets
