// Build settings of the publishing screens.

/** The service's public web site, opened from the first-use dialog. */
export const ZERNIO_SITE_URL = "https://zernio.com";

/**
 * The tutorial video of the first-use dialog, as a page-relative address of a
 * file shipped with the interface. None in this build: the video cannot be shipped.
 */
export const ZERNIO_TUTORIAL_VIDEO: string | null = null;
