/*
 * The static flag runs Q_INIT_RESOURCE on the first call only.
 */
#include "gui/main/GuiResources.h"

#include <QtCore/qglobal.h>

void InitGuiResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(GuiResources);
        return true;
    }();
    Q_UNUSED(registered);
}
