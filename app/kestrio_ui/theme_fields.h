/*
 * Lists the theme's fields as tables that call a given macro X once per field; the short macros at
 * the end turn such a call into a struct member, a Q_PROPERTY or a QML-side value. Component rows
 * also carry a kind word, which is pasted onto a prefix to pick the C++ or the QML type. A new
 * kind therefore needs both a TYPE and a VALUE macro. Nothing is included here, so the types the
 * macros name must be declared before a table is expanded.
 */
#pragma once

// The fields of the theme's parts, once: the C++ values (theme.h, tokens.h), the typed values
// QML reads (theme_values.h) and the copies between them are all made from these tables, so a
// field is added in one place.

// The plain colour tokens of QelTokens. X(name)
#define VELMORA_TOKEN_COLOURS(X) \
    X(background) X(surface) X(glass) X(glassBorder) \
    X(hairline) X(accent) X(onAccent) X(raised) \
    X(ink) X(danger) X(success) X(warning) \
    X(inkSecondary) X(inkTertiary) X(accentSoft)

// The colour roles of QelColorScheme. X(name)
#define VELMORA_SCHEME_COLOURS(X) \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) \
    X(secondary) X(onSecondary) X(secondaryContainer) X(onSecondaryContainer) \
    X(error) X(onError) X(errorContainer) X(onErrorContainer) \
    X(surface) X(onSurface) X(onSurfaceVariant) X(surfaceContainerLowest) \
    X(surfaceContainerLow) X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest) \
    X(outline) X(outlineVariant) X(inverseSurface) X(onInverseSurface) \
    X(inversePrimary) X(shadow) X(scrim)

// The text styles of QelTextTheme. X(name)
#define VELMORA_TEXT_STYLES(X) \
    X(headlineLarge) X(headlineMedium) X(headlineSmall) X(titleLarge) \
    X(titleMedium) X(titleSmall) X(bodyLarge) X(bodyMedium) \
    X(bodySmall) X(labelLarge) X(labelMedium) X(labelSmall)

// The settings of QelComponentTheme: X(kind, name, default), kind one of Colour, Number, Style
// and Flag (see the VELMORA_THEME_* type names below).
#define VELMORA_COMPONENT_FIELDS(X) \
    X(Colour, pageBackground, 0) \
    X(Colour, highlight, 0) \
    X(Colour, hover, 0) \
    X(Colour, focus, 0) \
    X(Colour, cursor, 0) \
    X(Colour, selection, 0) \
    X(Number, appBarHeight, 48) \
    X(Colour, appBarBackground, 0) \
    X(Colour, appBarBorder, 0) \
    X(Number, appBarBorderWidth, 0.5) \
    X(Style, appBarTitle, {}) \
    X(Flag, appBarLightIcons, false) \
    X(Number, navBarHeight, 66) \
    X(Colour, navBarBackground, 0) \
    X(Colour, navIndicator, 0) \
    X(Style, navLabel, {}) \
    X(Colour, railBackground, 0) \
    X(Colour, railSelectedIcon, 0) \
    X(Colour, railIcon, 0) \
    X(Number, railIconSize, 26) \
    X(Colour, listIcon, 0) \
    X(Style, listSubtitle, {}) \
    X(Style, listTrailing, {}) \
    X(Number, listInsetH, 16) \
    X(Number, listInsetV, 2) \
    X(Number, listLeadingGap, 12) \
    X(Number, listMinLeadingWidth, 44) \
    X(Colour, cardFill, 0) \
    X(Colour, cardBorder, 0) \
    X(Number, cardRadius, 16) \
    X(Number, cardBorderWidth, 0.5) \
    X(Number, cardMarginV, 4) \
    X(Colour, fieldFill, 0) \
    X(Colour, fieldBorder, 0) \
    X(Colour, fieldFocusedBorder, 0) \
    X(Colour, fieldErrorBorder, 0) \
    X(Colour, fieldFocusedErrorBorder, 0) \
    X(Number, fieldRadius, 14) \
    X(Number, fieldInsetH, 16) \
    X(Number, fieldInsetV, 14) \
    X(Number, fieldBorderWidth, 0.6) \
    X(Number, fieldFocusedBorderWidth, 1.6) \
    X(Number, fieldErrorBorderWidth, 1.2) \
    X(Number, filledButtonHeight, 50) \
    X(Number, buttonRadius, 14) \
    X(Number, outlinedButtonHeight, 44) \
    X(Number, outlinedBorderWidth, 0.8) \
    X(Colour, outlinedBorder, 0) \
    X(Style, filledButtonText, {}) \
    X(Style, outlinedButtonText, {}) \
    X(Colour, chipBorder, 0) \
    X(Number, chipRadius, 999) \
    X(Number, chipBorderWidth, 0.5) \
    X(Colour, divider, 0) \
    X(Number, dividerThickness, 0.5) \
    X(Colour, sheetFill, 0) \
    X(Colour, sheetHandle, 0) \
    X(Number, sheetRadius, 24) \
    X(Colour, dialogFill, 0) \
    X(Colour, dialogBorder, 0) \
    X(Number, dialogRadius, 20) \
    X(Number, dialogBorderWidth, 0.6) \
    X(Style, dialogTitle, {}) \
    X(Style, dialogContent, {}) \
    X(Colour, menuFill, 0) \
    X(Colour, menuBorder, 0) \
    X(Colour, menuShadow, 0) \
    X(Number, menuRadius, 13) \
    X(Number, menuBorderWidth, 0.6) \
    X(Number, menuElevation, 10) \
    X(Style, menuText, {}) \
    X(Number, snackRadius, 12) \
    X(Colour, tabIndicator, 0) \
    X(Colour, tabSelectedLabel, 0) \
    X(Colour, tabLabel, 0) \
    X(Colour, tabDivider, 0) \
    X(Colour, expansionIcon, 0) \
    X(Colour, expansionTitle, 0) \
    X(Colour, tooltipFill, 0) \
    X(Number, tooltipRadius, 8) \
    X(Style, tooltipText, {}) \
    X(Colour, pickerFill, 0) \
    X(Colour, pickerBorder, 0) \
    X(Number, pickerRadius, 20) \
    X(Number, pickerBorderWidth, 0.6) \
    X(Number, sliderTrackHeight, 6) \
    X(Colour, sliderOverlay, 0) \
    X(Colour, badgeFill, 0) \
    X(Colour, badgeText, 0)

// The C++ type of each kind, and the type QML reads it as.
#define VELMORA_THEME_TYPE_Colour QelArgb
// The suffix must match the kind word in the table letter for letter, since the name is put
// together by token pasting.
#define VELMORA_THEME_TYPE_Number double
// The name is unqualified, so the component table has to be expanded inside the velmora namespace
// and after the struct, as theme.h does.
#define VELMORA_THEME_TYPE_Style QelTextStyle
#define VELMORA_THEME_TYPE_Flag bool
// Colours change type on the way to QML, from a packed number to QColor, so copying them takes a
// conversion.
#define VELMORA_THEME_VALUE_Colour QColor
// Numbers and flags have the same type on both sides and can be copied directly.
#define VELMORA_THEME_VALUE_Number double
// The namespace is spelled out because this also ends up inside Q_PROPERTY, where moc records the
// type name as written.
#define VELMORA_THEME_VALUE_Style velmora::QelTextStyleValue
#define VELMORA_THEME_VALUE_Flag bool

// Declarations made from the tables.
#define VELMORA_THEME_COLOUR_FIELD(name) QelArgb name = 0;
// No initialiser is needed: QelTextStyle sets its own defaults, such as size 14 and weight 400.
// The {} in the component table's Style rows leads to the same values.
#define VELMORA_THEME_STYLE_FIELD(name) QelTextStyle name;
// X(Number, appBarHeight, 48) becomes "double appBarHeight = 48;". Keep commas out of a default,
// since braces do not stop the preprocessor from splitting the argument there.
#define VELMORA_THEME_COMPONENT_FIELD(kind, name, initial) VELMORA_THEME_TYPE_##kind name = initial;
// MEMBER refers to a data member of the same name, so a class that expands this over a table must
// expand the matching VALUE macro over the same table.
#define VELMORA_THEME_COLOUR_PROPERTY(name) Q_PROPERTY(QColor name MEMBER name)
// A default QColor is invalid, whereas the C++ field starts at 0, so the two differ until the
// value is filled in.
#define VELMORA_THEME_COLOUR_VALUE(name) QColor name;
#define VELMORA_THEME_STYLE_PROPERTY(name) Q_PROPERTY(velmora::QelTextStyleValue name MEMBER name)
#define VELMORA_THEME_STYLE_VALUE(name) QelTextStyleValue name;
// The default goes unused here, but the parameter must stay because each row of the table passes
// three arguments.
#define VELMORA_THEME_COMPONENT_PROPERTY(kind, name, initial) Q_PROPERTY(VELMORA_THEME_VALUE_##kind name MEMBER name)
// The empty braces give 0 for a number and false for a flag. The table's default is not applied,
// so appBarHeight is 0 here until the C++ value, 48 by default, is copied in.
#define VELMORA_THEME_COMPONENT_VALUE(kind, name, initial) VELMORA_THEME_VALUE_##kind name{};
