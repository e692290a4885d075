// The front panel's look from its embedded resources: the resource data
// itself, the fonts added to the application's font database, and the
// style sheet filled in from its template.
#pragma once

#include <QString>

// What must hold before the application object is made: 72 dpi fonts (1
// point = 1 pixel, as on the device) unless QT_FONT_DPI is set.
void preparePanelEnvironment();

// Registers the embedded fonts, pictures, catalogues and style sheet (":/"),
// once; later calls do nothing. GUI thread only.
void initPanelResources();

// Adds every font file under ":/Fonts/" to the application's font
// database; the number added.
int addPanelFonts();

// The style sheet template (":/stylesheet.qss") with its colour names
// filled in, each matched as a whole name (longest first).
QString panelStyleSheet();

// The style "plastique" (dialog buttons without pictures) and the filled
// style sheet on the application.
void applyPanelStyle();
