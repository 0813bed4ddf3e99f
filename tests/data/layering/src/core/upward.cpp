#include "gui/window.h"
#include <tk.h>
#include <pango/pangocairo.h>
