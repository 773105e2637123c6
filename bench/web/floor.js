// The floor page: the least a page can do for the game's screen, a 600 x 400 buffer put on a canvas at every
// animation frame (putImageData of an opaque gradient made once), counting the frames it has put.
'use strict';
(() => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d', {alpha: false});
    const image = context.createImageData(600, 400);
    for (let i = 0, y = 0; y < 400; ++y) {
        for (let x = 0; x < 600; ++x, i += 4) {
            image.data[i] = x * 255 / 599;
            image.data[i + 1] = y * 255 / 399;
            image.data[i + 2] = 128;
            image.data[i + 3] = 255;
        }
    }
    window.floorFrames = 0;
    const put = () => {
        context.putImageData(image, 0, 0);
        ++window.floorFrames;
        if (window.floorFrames === 1) window.floorFirstFrame = performance.now();
        requestAnimationFrame(put);
    };
    requestAnimationFrame(put);
})();
