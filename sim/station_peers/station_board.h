#pragma once
// The emulated board station-peers starts as the station's spectroradiometer,
// in one place for the program and for the tests that start the same board:
// a USB interface with front end 9 (unsigned 16-bit converter) and sensor 16,
// whose first 1024 pixels span 350 to about 1015 nm; the shutter on digital
// output 1, open while high, and the log filter (transmittance 0.1) on
// output 2, as the sensor interface drives them.
#include <string>
#include <vector>

namespace station {

inline std::vector<std::string> SpectroradiometerBoardArguments() {
    return {"--usb6",       "1",           "--front-end",  "9,clock=1000,sensor=16,pixels=2048,c0=350,c1=0.66,c2=-1e-5",
            "--shutter",    "1:open-high", "--log-filter", "2:0.1"};
}

}  // namespace station
