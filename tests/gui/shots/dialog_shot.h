#pragma once
// Photographs one dialog by itself: the picture is exactly the dialog's
// window, so its size and colours can be checked against its description.
// `prepare` runs once the body is built (type into entries, show an error).
#include <functional>

#include "gui/shots/shots.h"

namespace kaldren::shots {

template <class Dialog>
void shoot_dialog(Context& ctx, const QString& name, Dialog& d,
                  const std::function<void(Dialog&)>& prepare = {}) {
    d.open();
    if (prepare) prepare(d);
    ctx.shoot_modal(name, d.window(), [&] { d.show(); });
}

}  // namespace kaldren::shots
