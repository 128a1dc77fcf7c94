#pragma once

// libcurl's global set-up, done once for every user of libcurl in the program.
void initCurlOnce();
