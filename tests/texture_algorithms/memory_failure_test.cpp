// Every working allocation of the algorithms, refused one at a time: each is reported, the result is 0
// where there is one, and nothing is left half-changed.
#include <gtest/gtest.h>

#include <vector>

#include "fake_surface.h"
#include "test_support.h"
#include "texture/fft.h"
#include "texture/toolkit_algorithms.h"

namespace {

// The address is non-null and aligned but has no object behind it. It satisfies the null checks on
// these parameters and must never be called through.
IDirectDraw7* const kDirectDraw = reinterpret_cast<IDirectDraw7*>(alignof(std::max_align_t));
IDirect3DDevice7* const kDevice = reinterpret_cast<IDirect3DDevice7*>(alignof(std::max_align_t));

// `attempt(refused)` sets up its inputs, refuses allocation number `refused` (-1: none) around the call
// under test, checks the outcome and returns how many allocations the call made. Run once to count,
// then once with each allocation refused.
template <typename Attempt>
void ForEachAllocation(Attempt attempt) {
    // The unrefused run supplies the loop bound. This only works if every attempt rebuilds its
    // inputs, so that the call makes the same allocations each time.
    const int total = attempt(-1);
    // A total of 0 would leave the loop below with nothing to do, and the test would pass without
    // checking anything.
    ASSERT_GT(total, 0);
    for (int refused = 0; refused < total; ++refused) {
        SCOPED_TRACE(testing::Message() << "allocation " << refused << " of " << total);
        attempt(refused);
    }
}

TEST(AllocationFailures, FourierMipmaps) {
    Picture colour(8, 8), alpha(8, 8);
    colour.Fill(40, 130, 220);
    alpha.Fill(0, 0, 255);
    ForEachAllocation([&](int refused) {
        // Four levels of sides 8, 4, 2 and 1, so top.Next() starts at the 4 x 4 surface.
        FakeSurface top(8, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 4);
        DebugCapture log;
        int result, seen;
        {
            // The inner block ends the refusal before the checks below run, as their strings may
            // allocate too. Seen() has to be read while `refuse` still exists.
            RefuseAllocation refuse(refused);
            result = CreateFourierMipmapLevels(kDirectDraw, kDevice, colour.get(), alpha.get(), &top, 6);
            seen = refuse.Seen();
        }
        EXPECT_EQ(result, refused < 0 ? 1 : 0);
        if (refused >= 0) {
            // Searched for rather than compared whole, because the call also logs its progress
            // through the levels.
            EXPECT_TRUE(log.Has("CreateFourierMipmapLevels : Not enough memory\n")) << log.Text();
        }
        // Wherever the failure struck, each attached level must be back to its one original
        // reference, with every lock matched by an unlock.
        for (FakeSurface* level = top.Next(); level != nullptr; level = level->Next()) {
            EXPECT_EQ(level->References(), 1u);
            EXPECT_EQ(level->Locks(), level->Unlocks());
        }
        return seen;
    });
}

TEST(AllocationFailures, RealFFT2DChangesNothing) {
    float** data = AllocFloatMatrix(8);
    // Two floats, one complex value, for each of the 8 rows.
    float* nyquist = AllocFloatVector(16);
    for (int direction : {1, -1}) {
        ForEachAllocation([&](int refused) {
            // Refilled for every attempt, since a successful run transforms the matrix in place.
            // Rows and columns count from 1.
            for (int r = 1; r <= 8; ++r)
                for (int c = 1; c <= 8; ++c) data[r][c] = static_cast<float>(r * c);
            DebugCapture log;
            int result, seen;
            {
                RefuseAllocation refuse(refused);
                result = RealFFT2D(data, nyquist, 8, 8, direction);
                seen = refuse.Seen();
            }
            // With nothing refused the matrix now holds the transform, so the comparison with the
            // input below applies to refused runs only.
            if (refused < 0) return seen;
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log.Text(), "RealFFT2D : Not enough memory\n");
            // Exact comparison is sound: the products go up to 64, which a float holds exactly,
            // and no arithmetic should have touched them.
            for (int r = 1; r <= 8; ++r)
                for (int c = 1; c <= 8; ++c) EXPECT_EQ(data[r][c], static_cast<float>(r * c));
            return seen;
        });
    }
    FreeFloatMatrix(data);
    FreeFloatVector(nyquist);
}

TEST(AllocationFailures, QuantizerAndMapper) {
    Picture picture(16, 16);
    // Gives 256 different colours, far more than the 16 palette entries asked for.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.Set(y, x, x * 16, y * 16, 99);
    ForEachAllocation([&](int refused) {
        PALETTEENTRY palette[16];
        DebugCapture log;
        RefuseAllocation refuse(refused);
        const int made = ColourQuantizer(picture.get(), 16, palette);
        if (refused >= 0) {
            EXPECT_EQ(made, 0);
            EXPECT_EQ(log.Text(), "ColourQuantizer : Not enough memory\n");
        }
        // The counting run skips the checks above, so nothing else runs between the call and this
        // count. On refused runs ForEachAllocation ignores the value.
        return refuse.Seen();
    });
    PALETTEENTRY palette[4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    ForEachAllocation([&](int refused) {
        // One index per pixel, preset to 0xEE. A palette of 4 can only yield 0 to 3, so any index
        // written before the failure would show.
        std::vector<BYTE> indices(256, 0xEE);
        DebugCapture log;
        RefuseAllocation refuse(refused);
        const int result = MapBitmapToPalette(picture.get(), palette, 4, indices.data());
        if (refused >= 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log.Text(), "MapBitmapToPalette : Not enough memory\n");
            EXPECT_EQ(indices, std::vector<BYTE>(256, 0xEE));
        }
        return refuse.Seen();
    });
}

TEST(AllocationFailures, DitherAndColourBleedingLeaveThePicture) {
    Picture original(8, 8), alpha(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) original.Set(y, x, x * 31, y * 29, 101);
    alpha.Set(3, 3, 0, 0, 255);
    const DDPIXELFORMAT format = Rgb(16, 0xF800, 0x07E0, 0x001F);
    ForEachAllocation([&](int refused) {
        // A fresh copy for each attempt, because the unrefused run edits the picture in place.
        Picture picture(original);
        DebugCapture log;
        RefuseAllocation refuse(refused);
        DitherBitmap(8, 8, &format, picture.get(), nullptr);
        if (refused >= 0) {
            // No result is read from this call, so the message and the untouched bytes are what
            // show the failure.
            EXPECT_EQ(log.Text(), "DitherBitmap : Not enough memory\n");
            EXPECT_EQ(picture.bytes, original.bytes);
        }
        return refuse.Seen();
    });
    ForEachAllocation([&](int refused) {
        // Copied anew for the same reason as in the dither runs: success rewrites the colours.
        Picture picture(original);
        DebugCapture log;
        RefuseAllocation refuse(refused);
        ComputeTransparentPixels(picture.get(), alpha.get());
        if (refused >= 0) {
            EXPECT_EQ(log.Text(), "ComputeTransparentPixels : Not enough memory\n");
            EXPECT_EQ(picture.bytes, original.bytes);
        }
        return refuse.Seen();
    });
}

}  // namespace
