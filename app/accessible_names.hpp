#pragma once
// Names that screen readers read for the controls.

class QWidget;

namespace vt {

// Gives every entry, list and slider inside `root` that a label names (as its buddy) the
// label's text as accessible name, without the closing colon. Controls that already have an
// accessible name keep it.
void name_controls_after_labels(QWidget* root);

}  // namespace vt
