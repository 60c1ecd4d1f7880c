/* Resource ids shared by the resource scripts and the Windows host. */
#pragma once

/* The application's icon group. */
#define OSPREY_ICON_ID 1
