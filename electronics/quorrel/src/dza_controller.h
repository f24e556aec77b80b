#pragma once
// The controller of a cooled front end (front-end type 11), owned by its device.
class CDZAController {
public:
    virtual ~CDZAController() = default;
};
