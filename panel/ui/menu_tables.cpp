/*
 * Holds the menus as constant data, from which Menu builds its items, and a placeholder view.
 * QT_TRANSLATE_NOOP only marks a text for translation; the lookup happens in Menu, so the tables
 * stay valid after a language switch. Since each table holds a QVector, it is filled during static
 * initialisation, and a Menu must not be built before that.
 */
#include "panel/ui/menu_tables.h"

#include <QCoreApplication>

#include "panel/data/capabilities.h"
#include "panel/ui/screens/alarms.h"
#include "panel/ui/screens/backlight.h"
#include "panel/ui/screens/config_save_load.h"
#include "panel/ui/screens/device_info.h"
#include "panel/ui/screens/device_reset.h"
#include "panel/ui/screens/firmware_upgrade.h"
#include "panel/ui/screens/language_selector.h"
#include "panel/ui/screens/monitors.h"
#include "panel/ui/screens/net_config.h"
#include "panel/ui/screens/outlets.h"
#include "panel/ui/screens/resources.h"

// Has the signature of MenuAction, so a table row can name it directly; the view is made without a
// parent and passes to the caller.
View* newNotImplementedView() {
  auto* view = new View;
  view->setWindowTitle(QCoreApplication::translate("NotImplemented", "Not Implemented"));
  return view;
}

const MenuTable systemMenuTable = {
    QT_TRANSLATE_NOOP("Menu", "SYSTEM"),
    QT_TRANSLATE_NOOP("Menu", "Perform various system-level functions."),
    false,
    {
        {QT_TRANSLATE_NOOP("Menu", "DEV.INFO"), "", nullptr, 0, newDeviceInfoView},
        {QT_TRANSLATE_NOOP("Menu", "LANGUAGE"), "", nullptr, 0, newLanguageSelectorView},
        {QT_TRANSLATE_NOOP("Menu", "UPDATE F/W"), "", nullptr, 0, startFirmwareUpgrade},
        {QT_TRANSLATE_NOOP("Menu", "SAVE CONFIG"), "", nullptr, 0, saveConfiguration},
        {QT_TRANSLATE_NOOP("Menu", "LOAD CONFIG"), "", nullptr, 0, startLoadConfiguration},
        {QT_TRANSLATE_NOOP("Menu", "BRIGHTNESS"), "", nullptr, 0, showBrightnessDialog},
        {QT_TRANSLATE_NOOP("Menu", "RESET"), "", nullptr, 0, resetDevice},
    },
};

// Six rows fill the grid exactly, 3 x 2 or 2 x 3. Without CAP_METERING, OUTLETS moves up to index
// 4, which in landscape is row 1, column 1.
const MenuTable mainMenuTable = {
    QT_TRANSLATE_NOOP("Menu", "MAIN MENU"),
    QT_TRANSLATE_NOOP("Menu", "Tap on a menu item to activate it."),
    true,
    {
        {QT_TRANSLATE_NOOP("Menu", "SYSTEM"), "settings.png", &systemMenuTable, 0, nullptr},
        {QT_TRANSLATE_NOOP("Menu", "NETWORK"), "network.png", nullptr, 0, newNetConfigView},
        {QT_TRANSLATE_NOOP("Menu", "ALARMS"), "alarms.png", nullptr, 0, createAlarmsView},
        {QT_TRANSLATE_NOOP("Menu", "SENSORS"), "sensors.png", nullptr, 0, createResourcesView},
        {QT_TRANSLATE_NOOP("Menu", "METERING"), "monitoring.png", nullptr, CAP_METERING, newMonitorsView},
        {QT_TRANSLATE_NOOP("Menu", "OUTLETS"), "outlets.png", nullptr, CAP_OUTLETS, newOutletsView},
    },
};
