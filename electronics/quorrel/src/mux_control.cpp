/*
 * QuorrelMuxControl turns a multiplexer's kind, mode and channel choice into the figures a reader
 * needs to find each channel's values in the transferred data. Configure sets the channel count
 * from the kind, starts in mode 1 on channel 1 and calls Recompute. SetSelectedChannel picks the
 * channel for the next acquisition and also calls Recompute, so the derived fields always follow
 * the latest settings. Until a Configure succeeds, GetKind reports -1 and the switched-kind paths
 * are not taken.
 */
#include "mux_control.h"

// Derived fields go to -1 so nothing reads as configured; selectedChannel starts at 1 because it
// is 1-based.
void QuorrelMuxControl::Reset() {
    driver = nullptr;
    configured = 0;
    kind = -1;
    model = -1;
    mode = -1;
    channelCount = -1;
    channelsUsed = -1;
    activeChannel = -1;
    readoutsPerScan = -1;
    endChannel = -1;
    firstChannel = -1;
    channelStride = -1;
    edgeChannelsOnly = 0;
    scanBlockChannels = -1;
    selectedChannel = 1;
    ulvarDriver = 0;
}

bool QuorrelMuxControl::Configure(int newKind, int newModel) {
    if (newKind == -1) newKind = 0;
    int count;
    switch (newKind) {
        case 0: count = 1; break;
        case 4: count = 4; break;
        case 5: count = 8; break;
        case 6: count = 2; break;
        case 7:
        case 9:
        // Without a driver the count is 0, and the check below then fails the call.
        case 10: count = driver ? driver->GetChannelCount() : 0; break;
        default: channelCount = -1; return false;
    }
    channelCount = count;
    // A failed count changes only channelCount, and configured, kind and model keep their earlier
    // values.
    if (count < 1) return false;
    configured = 1;
    kind = newKind;
    model = newModel;
    channelsUsed = mode = activeChannel = 1;
    Recompute();
    return true;
}

int QuorrelMuxControl::GetKind(bool grouped) const {
    if (!configured) return -1;
    if (grouped && IsSwitchedKind()) return 7;
    return kind;
}

bool QuorrelMuxControl::IsSwitchedKind() const { return kind == 6 || kind == 7 || kind == 9 || kind == 10; }

// Example: kind 5, mode 2, activeChannel 3 gives readoutsPerScan 3, endChannel 3, firstChannel 0,
// channelStride 2 and scanBlockChannels 3; kind 4 with 4 channels gives 2 readouts, stride 1 and
// edgeChannelsOnly.
void QuorrelMuxControl::Recompute() {
    const int grouped = GetKind(true);
    const bool several = mode == 2;

    readoutsPerScan = 1;
    if (several && kind == 4) readoutsPerScan = activeChannel >= 2 ? 2 : 1;
    if (several && kind == 5) readoutsPerScan = activeChannel;

    // Switched kinds deliver one channel per acquisition, so the window is just the selected
    // channel.
    if (grouped == 7) endChannel = selectedChannel;
    else if (kind == 0) endChannel = 1;
    else endChannel = activeChannel;

    if (grouped == 7) firstChannel = selectedChannel - 1;
    else firstChannel = several ? 0 : activeChannel - 1;

    edgeChannelsOnly = 0;
    if (!several || grouped == 7 || kind == 0) {
        channelStride = 0;
    } else if (kind == 4) {
        channelStride = activeChannel == 1 ? 0 : 1;
        edgeChannelsOnly = activeChannel != 1;
    } else {
        channelStride = activeChannel - 1;
    }

    scanBlockChannels = several && grouped != 7 ? endChannel : 1;
}

// In mode 1 the request is ignored and activeChannel is used. Kind 6 accepts only 2, else 1, and a
// channel past activeChannel falls back to 1. The call returns true in every case.
bool QuorrelMuxControl::SetSelectedChannel(int channel) {
    if (configured && IsSwitchedKind()) {
        if (mode == 1) selectedChannel = activeChannel;
        else if (mode == 2 && kind == 6) selectedChannel = channel == 2 ? 2 : 1;
        else if (mode == 2) selectedChannel = channel > activeChannel ? 1 : channel;
        else selectedChannel = 1;
    } else {
        selectedChannel = 1;
    }
    Recompute();
    return true;
}

// Only switched kinds in mode 2 need one acquisition per channel; for example, kind 9 with
// activeChannel 3 gives 3. Boards 4 and 5 bring every channel in one transfer.
int QuorrelMuxControl::GetSequenceCount() const {
    return configured && IsSwitchedKind() && mode == 2 ? activeChannel : 1;
}
