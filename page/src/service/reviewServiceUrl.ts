/** Where the page reaches the local review service. */
export const REVIEW_SERVICE_URL = 'http://127.0.0.1:3030';
