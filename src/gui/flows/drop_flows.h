#pragma once
// The drop zone's actions: a click chooses between encrypting and decrypting,
// a drop of one item goes to the single-target operations, a drop of several
// becomes one batch on one worker behind one progress window. (Painting the
// zone belongs to the main window.)
#include <QString>

namespace kaldren {

class AppServices;
class OperationFlows;

class DropFlows {
  public:
    DropFlows(AppServices& app, OperationFlows& operations);

    void _drop_click();
    // The drop text: the dropped paths separated by blanks, a path with a
    // blank enclosed in braces.
    void _on_drop(const QString& drop_text);

  private:
    AppServices& app_;
    OperationFlows& operations_;
};

}  // namespace kaldren
