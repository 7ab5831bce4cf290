// Resource identifiers, shared by the .rc file and the code.
#pragma once

#define IDI_DEFAULT_ICON 1       // the program icon, named DEFAULT_ICON in the layout
#define IDR_PICTURE_SKY 101      // P1: 1024 x 100 JPEG, sky with clouds and planets
#define IDR_PICTURE_SYMPTOM 102  // P2: 142 x 93 JPEG, folders showing the recycle-bin icon
#define IDB_PAY_BUTTON 201       // B1: 150 x 37, 256 colours, the donation button
