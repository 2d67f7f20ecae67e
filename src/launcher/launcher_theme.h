/* The console themes: the colours and metrics the launcher window and the
 * runtime settings menu are drawn with, one theme per console build and a
 * default, chosen by a short console name. Compiles as C11 and as C++. */
#ifndef CORVANE_LAUNCHER_THEME_H
#define CORVANE_LAUNCHER_THEME_H
#include <stdint.h>

typedef struct LauncherColor {
  float r, g, b, a;
} LauncherColor;

/* The colour and metric slots of a theme, in record order. */
enum LauncherThemeColor {
  kThemeBg = 0,     /* window background, clear colour, the backdrop's ends */
  kThemeBgMid,      /* the backdrop's middle */
  kThemePanel,      /* child, popup and scrollbar backgrounds */
  kThemePanelHi,    /* raised panels */
  kThemeFrame,      /* frames and buttons */
  kThemeFrameHover, /* hovered and active frames, headers */
  kThemeBorder,     /* borders, separators, scrollbar grab */
  kThemeAccent,     /* check marks, active buttons, call-to-action body */
  kThemeAccentDeep, /* lower end of the call-to-action gradient */
  kThemeOnAccent,   /* text on the call-to-action */
  kThemeLink,       /* links, section headings, dividers */
  kThemeText,
  kThemeTextDim,    /* secondary and disabled text */
  kThemeGood,
  kThemeWarn,
  kThemeFocus,      /* navigation cursor, focus ring */
  kThemeScanline,
  kThemeColorCount
};
enum LauncherThemeMetric {
  kThemeGap = 0,
  kThemePadY,
  kThemePadX,
  kThemeWindowPad,
  kThemeRounding,
  kThemeWindowRounding,
  kThemeRowHeight,
  kThemeFontSize,
  kThemeMetric8,
  kThemeMetric9,
  kThemeFocusWidth,
  kThemeMetricCount
};

typedef struct LauncherTheme {
  LauncherColor colors[kThemeColorCount];
  float metrics[kThemeMetricCount];
  int32_t flag; /* draw the backdrop's scanlines */
} LauncherTheme;

#ifdef __cplusplus
extern "C" {
#endif

/* The theme for a console name ("snes", "psx", "gba", "nds", "n64", "nes", */
/* "gbc", "gb", "genesis"; case ignored, only the first two or three */
/* characters count); the default theme for none or anything unknown. */
LauncherTheme launcher_theme_by_name(const char *name);
LauncherTheme launcher_theme_n64(void);
LauncherTheme launcher_theme_nes(void);
LauncherTheme launcher_theme_gbc(void);
LauncherTheme launcher_theme_gb(void);
LauncherTheme launcher_theme_genesis(void);

#ifdef __cplusplus
}
#endif

#endif
